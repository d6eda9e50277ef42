#pragma once

#include <chrono>
#include <functional>
#include <string_view>

namespace horavox {

// Blocks the calling thread for the pause between notes.
using Pause = std::function<void(std::chrono::milliseconds)>;

// Sends each code of the melody as four bytes followed by a pause, then the closing 0.
// `send` writes four bytes and may fail (its result is not looked at); `pause` blocks.
void PlayMelodyText(std::string_view melody, const std::function<bool(std::string_view)>& send,
                    const Pause& pause);

} // namespace horavox
