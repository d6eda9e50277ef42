#pragma once

// Small helpers the tests of the core share (and the programs that drive the core without
// a test framework): a text check and a wait for a condition that nothing announces. No
// test framework.

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace horavox::testing {

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Waits for a condition that no wake-up announces (a thread leaving the task list, a file
// going), looking every few milliseconds until it holds or `timeout` has passed. Returns
// `done()`.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace horavox::testing
