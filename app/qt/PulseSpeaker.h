#pragma once

#include "program/Speaker.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace horavox {

// The desktop's sound server (PulseAudio, or PipeWire's PulseAudio service) as the
// window's speaker. Each melody plays on a thread of its own, so the window keeps
// answering; a new one stops the one before.
class PulseSpeaker final : public Speaker {
public:
    PulseSpeaker();
    ~PulseSpeaker();
    PulseSpeaker(const PulseSpeaker&) = delete;
    PulseSpeaker& operator=(const PulseSpeaker&) = delete;

    void Play(std::vector<std::int16_t> samples, int sampleRate) override;

private:
    struct Library;

    void Stop();
    void Run(std::vector<std::int16_t> samples, int sampleRate);
    void Tell(const std::string& why);

    std::unique_ptr<Library> library_; // the UI thread loads it; a player only reads it

    std::thread player_;
    std::atomic<bool> stop_{false};
    // A missing sound server is said once, not on every click.
    std::atomic<bool> told_{false};
};

} // namespace horavox
