// The queue between the port's reader and the UI thread: bytes come out whole and in order
// whatever the sizes of the pushes and the takes, the ring never holds more than its
// capacity, and a push larger than the room left waits for the UI thread instead of failing.

#include "serial/ByteQueue.h"

#include <doctest/doctest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

using namespace horavox;
using namespace std::chrono_literals;

namespace {

std::uint8_t Pattern(std::uint64_t i) {
    return static_cast<std::uint8_t>(i * 131 + (i >> 8));
}

std::vector<std::uint8_t> PatternBytes(std::uint64_t from, std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t k = 0; k < n; ++k)
        v[k] = Pattern(from + k);
    return v;
}

} // namespace

TEST_CASE("pushes and takes of any size keep every byte in order") {
    struct Case {
        const char* name;
        std::size_t capacity;
        std::size_t push; // bytes per push
        std::size_t take; // bytes per take
    };
    // The small ring wraps; the large one is taken on the way; takes smaller and larger
    // than pushes.
    const Case cases[] = {
        {"small ring, wraps on every push", 100, 37, 23},
        {"small ring, takes outrun pushes", 100, 7, 64},
        {"grows from the small ring to the capacity", 1u << 20, 50000, 16384},
        {"a board's trickle", 16u << 20, 4, 16384},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        ByteQueue queue(c.capacity, {});
        std::uint64_t pushed = 0;
        std::uint64_t taken = 0;
        std::vector<std::uint8_t> out;
        bool inOrder = true;
        for (int round = 0; round < 2000; ++round) {
            // Up to three pushes while there is room for them whole, then one take.
            for (int k = 0; k < 3 && queue.Size() + c.push <= c.capacity; ++k) {
                REQUIRE(queue.Push(PatternBytes(pushed, c.push)));
                pushed += c.push;
            }
            CHECK(queue.Size() <= c.capacity);
            const bool all = queue.TakeUpTo(c.take, out);
            for (std::size_t i = 0; i < out.size(); ++i)
                inOrder = inOrder && out[i] == Pattern(taken + i);
            taken += out.size();
            CHECK(all == (queue.Size() == 0));
        }
        CHECK(queue.TakeUpTo(SIZE_MAX, out));
        for (std::size_t i = 0; i < out.size(); ++i)
            inOrder = inOrder && out[i] == Pattern(taken + i);
        taken += out.size();
        CHECK(inOrder);
        CHECK(taken == pushed);
        CHECK(queue.Size() == 0);
    }
}

TEST_CASE("a push larger than the room left waits for the UI thread, then completes") {
    constexpr std::size_t kCapacity = 4096;
    constexpr std::size_t kBlock = 10 * kCapacity + 5;
    std::atomic<int> wakes{0};
    ByteQueue queue(kCapacity, [&] { ++wakes; });
    std::atomic<bool> pushed{false};
    std::thread reader([&] {
        CHECK(queue.Push(PatternBytes(0, kBlock)));
        pushed = true;
    });
    std::vector<std::uint8_t> out;
    std::uint64_t taken = 0;
    bool inOrder = true;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (taken < kBlock && std::chrono::steady_clock::now() < deadline) {
        CHECK(queue.Size() <= kCapacity);
        queue.TakeUpTo(1000, out);
        for (std::size_t i = 0; i < out.size(); ++i)
            inOrder = inOrder && out[i] == Pattern(taken + i);
        taken += out.size();
        if (out.empty())
            std::this_thread::yield();
    }
    reader.join();
    CHECK(pushed);
    CHECK(inOrder);
    CHECK(taken == kBlock);
    CHECK(wakes > 0);
}

TEST_CASE("a push waiting on a full queue gives up when the queue stops") {
    ByteQueue queue(16, {});
    std::atomic<bool> result{true};
    std::thread reader([&] { result = queue.Push(PatternBytes(0, 40)); });
    while (queue.Size() < 16)
        std::this_thread::yield();
    queue.Stop();
    reader.join();
    CHECK_FALSE(result);
    CHECK_FALSE(queue.Push(PatternBytes(0, 1)));
    CHECK(queue.Size() == 16); // what came before the stop is still there, in order
    std::vector<std::uint8_t> out;
    CHECK(queue.TakeUpTo(SIZE_MAX, out));
    CHECK(out == PatternBytes(0, 16));
}
