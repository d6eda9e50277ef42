#pragma once

// One program with its window, its program-wide values and a UI thread made of the caller,
// which delivers the link's bytes when the link wakes it: for the core's tests and for the
// programs that drive the core without a window (the driver tests in a QEMU guest). No test
// framework.

#include "FakeWindow.h"
#include "program/Program.h"
#include "program/ProgramState.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace horavox::testing {

// The pause records instead of sleeping unless the caller puts a real one in.
struct ProgramFixture {
    ProgramState state;
    FakeWindow window;
    Wakeups wakeups;
    std::vector<std::chrono::milliseconds> pauses;
    Program program{state, window, wakeups.Hook()};

    ProgramFixture() {
        state.pause = [this](std::chrono::milliseconds d) { pauses.push_back(d); };
    }

    // Runs the UI thread's side: every wake-up is answered with DeliverPending, as the
    // front-ends do, until `done` holds or `timeout` has passed. Returns `done()`.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int seen = 0;
        for (;;) {
            program.DeliverPending();
            if (done())
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return done();
            // Short slices: a wake-up that came before `seen` was read is not missed.
            seen = wakeups.WaitPast(seen, std::min(left, std::chrono::milliseconds(50)));
        }
    }
};

} // namespace horavox::testing
