#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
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

// Why 测试音乐 cannot play on this computer, said once on standard error: a missing sound
// server said on every click would only repeat itself. Players share it with their speaker
// and may say it from their own thread.
class SoundTrouble {
public:
    void Say(const std::string& why);

private:
    std::atomic<bool> said_{false};
};

// A speaker's players, whatever its sound output: one melody at a time on a thread of its
// own, a new one (a second click) stops the one before. A click or the window's closing
// waits kStopWait at most for a player to stop; a player held by an output that does not
// answer (a stopped sound server, a hung driver) is left to end on its own, rather than
// holding the window with it, and that is said once. Everything a player uses is its own or
// shared, so a player left behind outlives the speaker safely.
class PlayerThread {
public:
    static constexpr std::chrono::milliseconds kStopWait{500};

    // `stuck`: how the speaker says that its output does not answer.
    explicit PlayerThread(std::string stuck = "the sound output does not answer")
        : stuck_(std::move(stuck)) {}
    ~PlayerThread() { Stop(); }
    PlayerThread(const PlayerThread&) = delete;
    PlayerThread& operator=(const PlayerThread&) = delete;

    // Stops what plays, then plays `player` on a new thread.
    void Start(std::shared_ptr<MelodyPlayer> player);
    // Asks the player to stop and waits kStopWait at most. False when it had to be left
    // behind, still held by its output.
    bool Stop();
    // Where the speaker and its players say why nothing can play.
    const std::shared_ptr<SoundTrouble>& Trouble() const { return trouble_; }

private:
    struct Running {
        std::shared_ptr<MelodyPlayer> player;
        std::mutex mutex;
        std::condition_variable finished;
        bool over = false;
    };

    const std::string stuck_;
    const std::shared_ptr<SoundTrouble> trouble_ = std::make_shared<SoundTrouble>();
    std::shared_ptr<Running> running_;
    std::thread thread_;
};

} // namespace horavox
