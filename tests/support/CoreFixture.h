#pragma once

// What the tests of the core share: a window made of plain strings, and a UI thread made
// of the test itself, which delivers the link's bytes when the link wakes it.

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

// "请连接设备", the labels' design-time caption, in code page 936.
inline const Text kPleaseConnect = "\xC7\xEB\xC1\xAC\xBD\xD3\xC9\xE8\xB1\xB8";

// The window as the handlers see it: three boxes holding their design-time texts and two
// captions, with a count of every read and every caption set.
class FakeWindow final : public Controls {
public:
    Text port = "19";
    Text baud = "9600";
    Text melody = "L1,L2,L3,L4,L5,L6,L7,M1,M2,M3,M3,M5,M6,M7,H1,H2,H3,H4,H5,H6,H7,";
    Text timeCaption = kPleaseConnect;
    Text temperatureCaption = kPleaseConnect;
    int melodyReads = 0;
    int captionsSet = 0;
    // The link's health as last shown: greyed labels and the sentence (UTF-8).
    bool dimmed = false;
    std::string healthSentence;
    int healthShown = 0;

    Text ReadEditBox(EditBox box) override {
        switch (box) {
        case EditBox::Port: return port;
        case EditBox::Baud: return baud;
        case EditBox::Melody: ++melodyReads; return melody;
        }
        return {};
    }
    void SetLabelCaption(Label label, std::string_view caption) override {
        ++captionsSet;
        (label == Label::Time ? timeCaption : temperatureCaption) = Text(caption);
    }
    void ShowLinkHealth(bool dim, std::string_view sentence) override {
        ++healthShown;
        dimmed = dim;
        healthSentence = std::string(sentence);
    }
};

// The link's wake-ups, as a front-end's event loop would receive them.
class Wakeups {
public:
    std::function<void()> Hook() {
        return [this] {
            {
                std::lock_guard lock(mutex_);
                ++count_;
            }
            woken_.notify_all();
        };
    }
    // Waits until the count has passed `seen` (or the time is up); returns the new count.
    int WaitPast(int seen, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        woken_.wait_for(lock, timeout, [&] { return count_ > seen; });
        return count_;
    }
    int Count() const {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable woken_;
    int count_ = 0;
};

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
