#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace horavox {

// The code of one note token (up to two bytes): L = degree, M = degree + 7, H = degree + 14,
// where the degree is TextToInt of the token's last byte; any other first byte gives 1.
std::int32_t NoteCode(std::string_view token);

// Calls `visit(token, code)` for each entry of a melody text, in order, cut on its bytes: a
// two-byte token every three bytes, whatever the third byte is (the board's melodies are
// typed with any separator); the last token may be shorter. Nothing is kept, so a long
// melody costs no memory here.
template <typename Visit> void ForEachNoteEntry(std::string_view melody, Visit&& visit) {
    std::string_view rest = melody;
    while (!rest.empty()) {
        const std::string_view token = rest.substr(0, 2);
        visit(token, NoteCode(token));
        rest = rest.size() > 3 ? rest.substr(3) : std::string_view{};
    }
}

// The same, with the codes alone.
template <typename Visit> void ForEachNoteCode(std::string_view melody, Visit&& visit) {
    ForEachNoteEntry(melody, [&](std::string_view, std::int32_t code) { visit(code); });
}

// The name of a code in numbered notation, as the board sounds it: L1..L7 = 1..7,
// M1..M7 = 8..14, H1..H7 = 15..21; empty for any other code (0 ends a melody).
std::string NoteName(std::int32_t code);

// The codes of a melody text, as ForEachNoteCode gives them.
std::vector<std::int32_t> MelodyCodes(std::string_view melody);

// A code as the board reads it: signed 32 bits, least significant byte first. The code 0
// ends a melody.
std::array<char, 4> EncodeNoteCode(std::int32_t code);

// The board sounds each note until the next code arrives.
constexpr std::chrono::milliseconds kNotePause{500};

} // namespace horavox
