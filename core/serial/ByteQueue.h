#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace horavox {

// First-in, first-out queue between the port's reader thread and the UI thread (threads:
// serial/SerialLink.h).
// When it holds `capacity` bytes the reader waits instead of dropping: the kernel's
// buffer and then the sender are held back, so nothing received is ever lost while
// memory stays bounded: a ring of at most `capacity` bytes, allocated once when a flood
// outgrows the small one and given back when it has been delivered. `wake` is called (outside the
// lock) when bytes arrive and no wake-up is outstanding, so a busy reader posts at most one
// notification per drain.
class ByteQueue {
public:
    ByteQueue(std::size_t capacity, std::function<void()> wake);

    // Appends bytes, as many as fit at a time, and blocks while the queue is full; the bytes
    // of one push are never interleaved with another's. Returns false once stopped.
    bool Push(std::span<const std::uint8_t> bytes);
    // Moves the oldest `max` bytes at most into `out` (cleared first), without copying the
    // rest. True when that was everything queued; otherwise the wake-up is called again, so
    // that the owner comes back for the next slice after its event loop has turned.
    bool TakeUpTo(std::size_t max, std::vector<std::uint8_t>& out);
    // Makes a waiting or later Push return false at once.
    void Stop();
    std::size_t Size() const;
    std::size_t Capacity() const { return capacity_; }

private:
    // What an emptied queue keeps for the next bytes: far more than a board's reports.
    static constexpr std::size_t kKeptCapacity = 64u << 10;

    const std::size_t capacity_;
    const std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::condition_variable spaceFreed_;
    // Makes room for `size` bytes in all, keeping what is queued in order.
    void Reserve(std::size_t size);
    // Copies the oldest `n` bytes into `out` and drops them from the ring.
    void Take(std::size_t n, std::vector<std::uint8_t>& out);

    std::mutex pushMutex_; // one push at a time, so that a push waiting for room stays whole
    std::unique_ptr<std::uint8_t[]> ring_;
    std::size_t ringSize_ = 0;
    std::size_t head_ = 0; // where the oldest queued byte is
    std::size_t size_ = 0; // how many bytes are queued
    bool stopped_ = false;
    bool wakePending_ = false;
};

} // namespace horavox
