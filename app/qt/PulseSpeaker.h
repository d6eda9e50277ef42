#pragma once

#include "Speaker.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace horavox {

// The desktop's sound server (PulseAudio, or PipeWire's PulseAudio service) as the
// window's speaker. Each melody plays on a thread of its own, so the window keeps
// answering; a new one stops the one before.
class PulseSpeaker final : public Speaker {
public:
    PulseSpeaker() = default;
    ~PulseSpeaker();
    PulseSpeaker(const PulseSpeaker&) = delete;
    PulseSpeaker& operator=(const PulseSpeaker&) = delete;

    void Play(std::vector<std::int16_t> samples, int sampleRate) override;

private:
    void Stop();
    void Run(std::vector<std::int16_t> samples, int sampleRate);

    std::thread player_;
    std::atomic<bool> stop_{false};
    // A missing sound server is said once, not on every click.
    std::atomic<bool> told_{false};
};

} // namespace horavox
