#include "sound/PlayerThread.h"

#include <utility>

namespace horavox {

void PlayerThread::Start(std::shared_ptr<MelodyPlayer> player) {
    Stop();
    running_ = std::make_shared<Running>();
    running_->player = std::move(player);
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
    if (over)
        thread_.join();
    else
        thread_.detach(); // it ends when its output answers, or with the program
    running_.reset();
    return over;
}

} // namespace horavox
