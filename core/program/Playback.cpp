/*
 * Plays a melody by sending its codes one by one, with a pause after each, then the closing code
 * 0.
 */
#include "program/Playback.h"

#include "board/Melody.h"

namespace horavox {

void PlayMelodyText(std::string_view melody, const std::function<bool(std::string_view)>& send,
                    const Pause& pause) {
    auto sendCode = [&](std::int32_t code) {
        const auto bytes = EncodeNoteCode(code);
        send(std::string_view(bytes.data(), bytes.size()));
    };
    ForEachNoteCode(melody, [&](std::int32_t code) {
        sendCode(code);
        pause(kNotePause);
    });
    // The 0 follows the last pause and is sent even for an empty melody.
    sendCode(0);
}

} // namespace horavox
