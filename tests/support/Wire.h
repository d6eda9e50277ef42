#pragma once

// The bytes on the wire between the program and a board, for the tests of the core and of
// the windows alike: plain C++, no pty, so that the Windows build's tests can use it too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace horavox::testing {

// The four status bytes of a reported time, one digit each. Digits outside 0..9 are sent
// as they are: a board is not bound to send sensible ones.
inline std::string TimeBytes(int hourTens, int hourOnes, int minuteTens, int minuteOnes) {
    return {static_cast<char>(0x30 | hourTens), static_cast<char>(0x40 | hourOnes),
            static_cast<char>(0x50 | minuteTens), static_cast<char>(0x60 | minuteOnes)};
}

// The status bytes a board sends for a reported time HH:MM.
inline std::string TimeBytes(int hour, int minute) {
    return TimeBytes(hour / 10, hour % 10, minute / 10, minute % 10);
}

// The codes as the program writes them: four bytes each, least significant first.
inline std::string EncodeCodes(const std::vector<std::int32_t>& codes) {
    std::string out;
    for (std::int32_t code : codes) {
        const auto u = static_cast<std::uint32_t>(code);
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<char>((u >> shift) & 0xFFu));
    }
    return out;
}

// The codes as the board reads them off the wire; a cut-off last code is left out.
inline std::vector<std::int32_t> DecodeCodes(std::string_view bytes) {
    std::vector<std::int32_t> codes;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::uint32_t u = 0;
        for (std::size_t k = 4; k-- > 0;)
            u = (u << 8) | static_cast<unsigned char>(bytes[i + k]);
        codes.push_back(static_cast<std::int32_t>(u));
    }
    return codes;
}

} // namespace horavox::testing
