#pragma once

#include "program/Speaker.h"
#include "sound/PlayerThread.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace horavox {

// The computer's sound output on Windows: a waveOut device fed by a player thread of its
// own, a few short buffers that it renders and hands over again as each one is played, so
// the window keeps answering and the memory stays the same whatever the melody's length.
// A new melody stops the one before.
class WinSpeaker final : public Speaker {
public:
    WinSpeaker();
    ~WinSpeaker();
    WinSpeaker(const WinSpeaker&) = delete;
    WinSpeaker& operator=(const WinSpeaker&) = delete;

    void Play(std::vector<std::int32_t> codes) override;

private:
    struct Player;

    // The player of the melody that plays (stopped when the speaker goes).
    PlayerThread players_{"the sound device does not answer"};
};

} // namespace horavox
