#pragma once

// What the tests of the core share: a window made of plain strings, and a UI thread made
// of the test itself, which delivers the link's bytes when the link wakes it.

#include "FakeWindow.h"
#include "program/Controls.h"
#include "program/Program.h"
#include "program/ProgramState.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace horavox::testing {

// One program with its window, its program-wide values and a UI thread: the test. The
// pause records instead of sleeping unless a test puts the real one back.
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

// How a failed check prints the values it compared (doctest shows "{?}" for what it cannot
// print).
namespace horavox {
inline std::ostream& operator<<(std::ostream& out, const DeviceClock& c) {
    return out << "{temp " << c.tempTens << ' ' << c.tempOnes << ' ' << c.tempTenths << ", time "
               << c.hourTens << ' ' << c.hourOnes << ':' << c.minuteTens << ' ' << c.minuteOnes
               << '}';
}
} // namespace horavox

namespace doctest {
template <typename T> struct StringMaker<std::vector<T>> {
    static String convert(const std::vector<T>& values) {
        String out = "{";
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                out += ", ";
            out += toString(values[i]);
        }
        return out + "}";
    }
};
template <> struct StringMaker<std::chrono::milliseconds> {
    static String convert(std::chrono::milliseconds d) {
        return toString(static_cast<long long>(d.count())) + " ms";
    }
};
} // namespace doctest
