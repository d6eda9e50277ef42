#pragma once

// The window as the handlers see it, made of plain strings, and the link's wake-ups as a
// front-end's event loop would take them: for the core's tests and for the programs that
// drive the core without a window (the driver tests in a QEMU guest). No test framework.

#include "program/Controls.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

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

} // namespace horavox::testing
