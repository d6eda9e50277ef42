#include "serial/ByteQueue.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace horavox {

ByteQueue::ByteQueue(std::size_t capacity, std::function<void()> wake)
    : capacity_(capacity), wake_(std::move(wake)) {}

void ByteQueue::Reserve(std::size_t size) {
    if (size <= ringSize_)
        return;
    // The usual trickle fits the small ring; a flood gets the whole capacity at once, so
    // the memory goes from small to the capacity in one step, never through a trail of
    // ever larger buffers.
    const std::size_t newSize =
        size <= kKeptCapacity ? std::min(kKeptCapacity, capacity_) : capacity_;
    auto ring = std::make_unique_for_overwrite<std::uint8_t[]>(newSize);
    const std::size_t first = std::min(size_, ringSize_ - head_);
    if (size_ > 0) {
        std::memcpy(ring.get(), ring_.get() + head_, first);
        std::memcpy(ring.get() + first, ring_.get(), size_ - first);
    }
    ring_ = std::move(ring);
    ringSize_ = newSize;
    head_ = 0;
}

bool ByteQueue::Push(std::span<const std::uint8_t> bytes) {
    std::lock_guard pushing(pushMutex_);
    while (!bytes.empty()) {
        bool needWake = false;
        {
            std::unique_lock lock(mutex_);
            spaceFreed_.wait(lock, [&] { return stopped_ || size_ < capacity_; });
            if (stopped_)
                return false;
            const std::size_t n = std::min(bytes.size(), capacity_ - size_);
            Reserve(size_ + n);
            const std::size_t tail = (head_ + size_) % ringSize_;
            const std::size_t first = std::min(n, ringSize_ - tail);
            std::memcpy(ring_.get() + tail, bytes.data(), first);
            std::memcpy(ring_.get(), bytes.data() + first, n - first);
            size_ += n;
            bytes = bytes.subspan(n);
            needWake = !wakePending_;
            wakePending_ = true;
        }
        if (needWake && wake_)
            wake_();
    }
    return true;
}

void ByteQueue::Take(std::size_t n, std::vector<std::uint8_t>& out) {
    out.clear();
    if (n == 0)
        return;
    const std::size_t first = std::min(n, ringSize_ - head_);
    const std::uint8_t* ring = ring_.get();
    out.assign(ring + head_, ring + head_ + first);
    out.insert(out.end(), ring, ring + (n - first));
    head_ = (head_ + n) % ringSize_;
    size_ -= n;
    if (size_ == 0) {
        head_ = 0;
        // A flood took the large ring; once it is delivered the memory goes back.
        if (ringSize_ > kKeptCapacity) {
            ring_.reset();
            ringSize_ = 0;
        }
    }
}

bool ByteQueue::TakeUpTo(std::size_t max, std::vector<std::uint8_t>& out) {
    bool rest = false;
    {
        std::lock_guard lock(mutex_);
        Take(std::min(max, size_), out);
        rest = size_ > 0;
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
    return size_;
}

} // namespace horavox
