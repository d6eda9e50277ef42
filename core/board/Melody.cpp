/*
 * Turns note tokens into the board's numeric codes, turns codes back into names, and packs each
 * code into the four bytes sent on the line.
 */
#include "board/Melody.h"

#include "text/Text.h"

namespace horavox {

std::int32_t NoteCode(std::string_view token) {
    if (token.empty())
        return 1;
    // Only the last byte gives the degree, so "M5" yields 5 + 7 = 12. A one-byte token's only byte
    // serves as both octave letter and degree.
    const std::int32_t degree = TextToInt(token.substr(token.size() - 1));
    switch (token.front()) {
    case 'H': return degree + 14;
    case 'M': return degree + 7;
    case 'L': return degree;
    default: return 1;
    }
}

std::string NoteName(std::int32_t code) {
    if (code < 1 || code > 21)
        return {};
    // For code 12, (12 - 1) / 7 = 1 picks 'M' and (12 - 1) % 7 = 4 gives '5', so the name is "M5".
    const char octave = "LMH"[(code - 1) / 7];
    return std::string{octave, static_cast<char>('1' + (code - 1) % 7)};
}

std::vector<std::int32_t> MelodyCodes(std::string_view melody) {
    std::vector<std::int32_t> codes;
    // Each entry takes three bytes of text, so this reserves about one slot per entry.
    codes.reserve(melody.size() / 3 + 1);
    ForEachNoteCode(melody, [&](std::int32_t code) { codes.push_back(code); });
    return codes;
}

std::array<char, 4> EncodeNoteCode(std::int32_t code) {
    const auto u = static_cast<std::uint32_t>(code);
    return {static_cast<char>(u & 0xFFu), static_cast<char>((u >> 8) & 0xFFu),
            static_cast<char>((u >> 16) & 0xFFu), static_cast<char>((u >> 24) & 0xFFu)};
}

} // namespace horavox
