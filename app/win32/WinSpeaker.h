#pragma once

#include "program/Speaker.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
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

    // How long a click or the window's closing waits for the player to stop; a player held
    // by a sound driver that does not answer is left to finish on its own after that.
    static constexpr std::chrono::milliseconds kStopWait{500};

private:
    struct Player;

    void Stop();

    std::thread thread_;
    std::shared_ptr<Player> player_;
    // No sound device is said once, not on every click.
    std::shared_ptr<std::atomic<bool>> told_;
};

} // namespace horavox
