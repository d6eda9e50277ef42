/*
 * Turns a melody text into note codes and plays them. ForEachCode cuts the text into two-byte
 * tokens three bytes apart and NoteCode maps each token to a code. PlayMelodyText sends each code
 * as four little-endian bytes, pauses after each one, and closes with code 0.
 */
#include "Melody.h"

#include "SerialLink.h"

namespace horavox {

std::int32_t NoteCode(std::string_view token) {
    if (token.empty())
        return 1;
    // The degree comes from the token's last byte only: "M5" gives 5 + 7 = 12, and a one-byte "H"
    // gives TextToInt("H") = 0, so 0 + 14 = 14.
    const std::int32_t degree = TextToInt(token.substr(token.size() - 1));
    switch (token.front()) {
    case 'H': return degree + 14;
    case 'M': return degree + 7;
    case 'L': return degree;
    default: return 1;
    }
}

namespace {

// Walks the melody entry by entry; `visit` gets each code in order.
template <typename Visit> void ForEachCode(std::string_view melody, Visit&& visit) {
    std::string_view rest = melody;
    while (!rest.empty()) {
        visit(NoteCode(rest.substr(0, 2)));
        // Skips the token and one separator byte; with three bytes or fewer left the walk ends, so
        // "M1 H2" gives 8 and then 16.
        rest = rest.size() > 3 ? rest.substr(3) : std::string_view{};
    }
}

} // namespace

std::vector<std::int32_t> MelodyCodes(std::string_view melody) {
    std::vector<std::int32_t> codes;
    codes.reserve(melody.size() / 3 + 1);
    ForEachCode(melody, [&](std::int32_t code) { codes.push_back(code); });
    return codes;
}

std::array<char, 4> EncodeNoteCode(std::int32_t code) {
    const auto u = static_cast<std::uint32_t>(code);
    return {static_cast<char>(u & 0xFFu), static_cast<char>((u >> 8) & 0xFFu),
            static_cast<char>((u >> 16) & 0xFFu), static_cast<char>((u >> 24) & 0xFFu)};
}

void PlayMelodyText(std::string_view melody, const std::function<bool(std::string_view)>& send,
                    const Pause& pause) {
    auto sendCode = [&](std::int32_t code) {
        const auto bytes = EncodeNoteCode(code);
        send(std::string_view(bytes.data(), bytes.size()));
    };
    ForEachCode(melody, [&](std::int32_t code) {
        sendCode(code);
        pause(kNotePause);
    });
    // The closing 0 gets no pause after it.
    sendCode(0);
}

void PlayMelody(Controls& window, SerialLink& link, const Pause& pause) {
    const Text melody = window.ReadEditBox(Controls::EditBox::Melody);
    PlayMelodyText(
        melody, [&link](std::string_view bytes) { return link.Send(bytes); }, pause);
}

} // namespace horavox
