#pragma once

#include "program/Speaker.h"
#include "sound/PlayerThread.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace horavox {

// The desktop's sound server (PulseAudio, or PipeWire's PulseAudio service) as the
// window's speaker. Each melody plays on a thread of its own, which renders it a piece at
// a time as the server takes it, so the window keeps answering and the memory stays the
// same whatever the melody's length; a new one stops the one before.
class PulseSpeaker final : public Speaker {
public:
    PulseSpeaker();
    ~PulseSpeaker();
    PulseSpeaker(const PulseSpeaker&) = delete;
    PulseSpeaker& operator=(const PulseSpeaker&) = delete;

    void Play(std::vector<std::int32_t> codes) override;

private:
    struct Library;
    struct Player;

    // The UI thread loads it; players only read it, and a player left behind keeps it.
    std::shared_ptr<const Library> library_;
    // The player of the melody that plays (stopped when the speaker goes).
    PlayerThread players_{"the sound server does not answer"};
};

} // namespace horavox
