#pragma once

#include "serial/ByteQueue.h"
#include "serial/PortFailure.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace horavox {

// What every platform's port shares: the queue its reader fills and the "line lost" state,
// set once by whichever thread notices the hang-up first.
class PortLine {
public:
    // Room for everything a fast line sends while the UI thread plays a melody (10.5 s at
    // 115 200 baud is 121 kB; a 300 kB/s flood, 3 MB), so that no byte is ever held back
    // at the line. It is delivered in slices, so its size never keeps the window from
    // answering. A full queue holds the reader back instead of dropping bytes.
    static constexpr std::size_t kDefaultQueueCapacity = 16u << 20;

    // Moves the oldest `max` bytes at most into `out`; true when that was all there was.
    bool TakeReceived(std::size_t max, std::vector<std::uint8_t>& out) {
        return queue_.TakeUpTo(max, out);
    }
    std::size_t Queued() const { return queue_.Size(); }
    // True once the line hung up or failed; the port is then of no further use.
    bool Lost() const { return lost_.load(std::memory_order_acquire); }
    std::string LostReason() const {
        std::lock_guard lock(lostMutex_);
        return lostReason_;
    }
    // The same for the window, in Chinese.
    PortTrouble LostTrouble() const {
        std::lock_guard lock(lostMutex_);
        return lostTrouble_;
    }

    // Records the first reason the line was lost and wakes the owner to close it. The
    // reader calls it on a hang-up, the writer on a failed write, the link on a write that
    // stopped part-way.
    void MarkLost(std::string reason, PortTrouble trouble) {
        {
            std::lock_guard lock(lostMutex_);
            if (lost_.load(std::memory_order_relaxed))
                return;
            lostReason_ = std::move(reason);
            lostTrouble_ = std::move(trouble);
            lost_.store(true, std::memory_order_release);
        }
        if (wake_)
            wake_();
    }

protected:
    PortLine(std::function<void()> wake, std::size_t queueCapacity)
        : wake_(wake), queue_(queueCapacity, std::move(wake)) {}

    const std::function<void()> wake_;
    ByteQueue queue_;

private:
    std::atomic<bool> lost_{false};
    mutable std::mutex lostMutex_;
    std::string lostReason_;
    PortTrouble lostTrouble_;
};

} // namespace horavox
