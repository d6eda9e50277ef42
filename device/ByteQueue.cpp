#include "ByteQueue.h"

#include <algorithm>
#include <utility>

namespace horavox {

ByteQueue::ByteQueue(std::size_t capacity, std::function<void()> wake)
    : capacity_(capacity), wake_(std::move(wake)) {}

bool ByteQueue::Push(std::span<const std::uint8_t> bytes) {
    bool needWake = false;
    {
        std::unique_lock lock(mutex_);
        spaceFreed_.wait(lock, [&] { return stopped_ || bytes_.size() - head_ < capacity_; });
        if (stopped_)
            return false;
        // Slices taken from the front leave room there; reuse it once it is half the queue,
        // and always before the buffer would grow.
        const std::size_t needed = bytes_.size() + bytes.size();
        if (head_ > 0 && (head_ >= bytes_.size() / 2 || needed > bytes_.capacity())) {
            bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
        // Doubling, but never past the queue's capacity plus what this push brings, so that a
        // full queue holds about its capacity in memory and not twice that.
        if (bytes_.size() + bytes.size() > bytes_.capacity())
            bytes_.reserve(
                std::max(bytes_.size() + bytes.size(), std::min(2 * bytes_.capacity(), capacity_)));
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        needWake = !wakePending_;
        wakePending_ = true;
    }
    if (needWake && wake_)
        wake_();
    return true;
}

void ByteQueue::TakeAll(std::vector<std::uint8_t>& out) {
    out.clear();
    {
        std::lock_guard lock(mutex_);
        if (head_ == 0) {
            std::swap(out, bytes_);
        } else {
            out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(head_), bytes_.end());
            bytes_.clear();
            head_ = 0;
        }
        wakePending_ = false;
    }
    spaceFreed_.notify_all();
}

bool ByteQueue::TakeUpTo(std::size_t max, std::vector<std::uint8_t>& out) {
    out.clear();
    bool rest = false;
    {
        std::lock_guard lock(mutex_);
        const std::size_t n = std::min(max, bytes_.size() - head_);
        const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(head_);
        out.assign(from, from + static_cast<std::ptrdiff_t>(n));
        head_ += n;
        if (head_ == bytes_.size()) {
            bytes_.clear();
            head_ = 0;
            // A flood grew the buffer; once it is delivered the memory goes back.
            if (bytes_.capacity() > kKeptCapacity)
                std::vector<std::uint8_t>().swap(bytes_);
        }
        rest = head_ < bytes_.size();
        // With bytes left the wake-up stays pending and is called once more below.
        wakePending_ = rest;
    }
    spaceFreed_.notify_all();
    if (rest && wake_)
        wake_();
    return !rest;
}

void ByteQueue::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    spaceFreed_.notify_all();
}

std::size_t ByteQueue::Size() const {
    std::lock_guard lock(mutex_);
    return bytes_.size() - head_;
}

} // namespace horavox
