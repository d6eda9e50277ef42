#pragma once

// A board that floods the line, for the tests of the core and of the window alike.
// POSIX only.

#include "PtyBoard.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace horavox::testing {

// A byte stream without short periods, so that a lost or doubled run of bytes (also one of
// 256 or 4096) is seen as a wrong byte.
inline std::uint8_t FloodByte(std::uint64_t i) {
    return static_cast<std::uint8_t>((i ^ (i >> 8) ^ (i >> 16)) & 0xFFu);
}

// The board floods the line from its own thread until stopped.
class Flood {
public:
    explicit Flood(PtyBoard& board)
        : thread_([this, &board] {
              using namespace std::chrono_literals;
              std::string chunk(4096, '\0');
              while (!stop_) {
                  const std::uint64_t base = sent_.load();
                  for (std::size_t i = 0; i < chunk.size(); ++i)
                      chunk[i] = static_cast<char>(FloodByte(base + i));
                  sent_ += board.SendWithin(chunk, 100ms);
              }
          }) {}
    ~Flood() { Stop(); }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;
    void Stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    std::uint64_t Sent() const { return sent_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sent_{0};
    std::thread thread_;
};

// How long the flood lasts: HORAVOX_FLOOD_SECONDS, 10 unless set.
inline int FloodSeconds() {
    const char* s = std::getenv("HORAVOX_FLOOD_SECONDS");
    const int n = s ? std::atoi(s) : 0;
    return n > 0 ? n : 10;
}

} // namespace horavox::testing
