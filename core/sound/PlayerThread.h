#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace horavox {

// One melody on its way to a sound output, played on a thread of its own. A speaker of a
// front-end implements the two platform steps; PlayerThread owns the rest.
class MelodyPlayer {
public:
    virtual ~MelodyPlayer() = default;
    // Plays to the end, or until asked to stop. Runs on the player's thread.
    virtual void Sound() = 0;
    // Asks Sound to end soon. Called from the speaker's (UI) thread, at most once.
    virtual void AskToStop() = 0;
};

// The player thread of a speaker: one melody at a time, a new one stops the one before. A
// click or the window's closing waits kStopWait at most for a player to stop; a player held
// by an output that does not answer (a stopped sound server, a hung driver) is left to end
// on its own, rather than holding the window with it. Everything a player uses is its own
// or shared, so a player left behind outlives the speaker safely.
class PlayerThread {
public:
    static constexpr std::chrono::milliseconds kStopWait{500};

    PlayerThread() = default;
    ~PlayerThread() { Stop(); }
    PlayerThread(const PlayerThread&) = delete;
    PlayerThread& operator=(const PlayerThread&) = delete;

    // Stops what plays, then plays `player` on a new thread.
    void Start(std::shared_ptr<MelodyPlayer> player);
    // Asks the player to stop and waits kStopWait at most. False when it had to be left
    // behind, still held by its output.
    bool Stop();

private:
    struct Running {
        std::shared_ptr<MelodyPlayer> player;
        std::mutex mutex;
        std::condition_variable finished;
        bool over = false;
    };

    std::shared_ptr<Running> running_;
    std::thread thread_;
};

} // namespace horavox
