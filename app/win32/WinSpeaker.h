#pragma once

#include "program/Speaker.h"

#include <cstdint>
#include <string>
#include <vector>

namespace horavox {

// The computer's sound output on Windows: the melody as a WAV image in memory, handed to
// PlaySound, which plays it in the background. A new melody stops the one before.
class WinSpeaker final : public Speaker {
public:
    WinSpeaker() = default;
    ~WinSpeaker();
    WinSpeaker(const WinSpeaker&) = delete;
    WinSpeaker& operator=(const WinSpeaker&) = delete;

    void Play(std::vector<std::int16_t> samples, int sampleRate) override;

private:
    // PlaySound reads the image while it plays, so it lives until the next Play or the end.
    std::string wav_;
    bool told_ = false;
};

} // namespace horavox
