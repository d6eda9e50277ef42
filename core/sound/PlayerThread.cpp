/*
 * Plays one MelodyPlayer at a time on its own thread. Start stops the previous player and shares a
 * Running record with the new thread, which marks it over when Sound returns. Stop asks the player
 * to stop, waits up to kStopWait for that mark, then joins or detaches the thread.
 */
#include "sound/PlayerThread.h"

#include <cstdio>
#include <utility>

namespace horavox {

void SoundTrouble::Say(const std::string& why) {
    if (!said_.exchange(true))
        std::fprintf(stderr, "horavox: cannot play 测试音乐 on this computer (%s)\n", why.c_str());
}

void PlayerThread::Start(std::shared_ptr<MelodyPlayer> player) {
    Stop();
    running_ = std::make_shared<Running>();
    running_->player = std::move(player);
    // The lambda keeps its own reference to Running, so a detached thread still has it after Stop
    // resets running_.
    thread_ = std::thread([running = running_] {
        running->player->Sound();
        const std::lock_guard<std::mutex> lock(running->mutex);
        running->over = true;
        running->finished.notify_all();
    });
}

bool PlayerThread::Stop() {
    if (!thread_.joinable())
        return true;
    running_->player->AskToStop();
    bool over = false;
    {
        std::unique_lock<std::mutex> lock(running_->mutex);
        over = running_->finished.wait_for(lock, kStopWait, [&] { return running_->over; });
    }
    if (over) {
        thread_.join();
    } else {
        thread_.detach(); // it ends when its output answers, or with the program
        trouble_->Say(stuck_);
    }
    running_.reset();
    return over;
}

} // namespace horavox
