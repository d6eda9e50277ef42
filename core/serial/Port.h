#pragma once

// One open serial port, as the link sees it: an interface chosen at run time, so that the
// link works the same over the platform's port (serial/posix/PosixPort.h,
// serial/win32/WinPort.h) and over a port of the tests' own that fails, stalls or hangs up
// on cue. Threads: serial/SerialLink.h.

#include "serial/ByteQueue.h"
#include "serial/LineSettings.h"
#include "serial/PortError.h"
#include "serial/PortList.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace horavox {

// Errors the driver saw on the line: characters that came with a framing or parity error,
// or were lost to an overrun. A board at another baud rate gives framing errors.
struct LineErrors {
    std::uint32_t framing = 0;
    std::uint32_t parity = 0;
    std::uint32_t overrun = 0;

    bool Any() const { return framing + parity + overrun > 0; }
    LineErrors& operator+=(const LineErrors& more) {
        framing += more.framing;
        parity += more.parity;
        overrun += more.overrun;
        return *this;
    }
    friend bool operator==(const LineErrors&, const LineErrors&) = default;
};

class Port {
public:
    virtual ~Port() = default;

    // Writes the bytes, blocking until they are out, the line failed or the time-outs ran
    // out (ioTimeout + ioTimeout per byte); returns how many went out.
    virtual std::size_t Write(std::string_view bytes) = 0;
    // Moves the oldest `max` received bytes at most into `out`; true when that was all.
    virtual bool TakeReceived(std::size_t max, std::vector<std::uint8_t>& out) = 0;
    // Bytes received and not taken yet.
    virtual std::size_t Queued() const = 0;
    // True once the line hung up or failed; the port is then of no further use.
    virtual bool Lost() const = 0;
    // Why, once Lost.
    virtual PortError LostError() const = 0;
    // Records the first reason the line is lost and wakes the owner to close it.
    virtual void MarkLost(PortError error) = 0;
    // The line errors the driver counted since the last call. A port whose driver counts
    // none (a pseudo-terminal, a CDC device) reports none.
    virtual LineErrors TakeLineErrors() { return {}; }
};

// Opens `device` for exclusive use with `settings`; `wake` is to be called when bytes arrive
// or the line is lost (see serial/SerialLink.h for the threads). On failure returns null
// with `error` filled in.
using PortOpener =
    std::function<std::unique_ptr<Port>(const std::string& device, const LineSettings& settings,
                                        std::function<void()> wake, PortError& error)>;

// The platform's ports: PosixPort or WinPort.
std::unique_ptr<Port> OpenNativePort(const std::string& device, const LineSettings& settings,
                                     std::function<void()> wake, PortError& error);

// Where the link finds its ports, fixed at start: the port folder (HORAVOX_PORT_DIR, empty
// for the system's own devices), how a port is opened, and which ports there are now.
struct PortSetup {
    std::string portDir;
    PortOpener open = OpenNativePort;
    std::function<std::vector<PresentPort>(const std::string& portDir)> present =
        [](const std::string& dir) { return PresentPorts(dir); };

    std::vector<PresentPort> Present() const { return present(portDir); }
};

// The system's own devices, opened as the platform does.
inline const PortSetup& SystemPorts() {
    static const PortSetup system;
    return system;
}

// What every port shares: the queue its reader fills and the "line lost" state, set once by
// whichever thread notices the loss first.
class QueuedPort : public Port {
public:
    // Room for everything a fast line sends while the UI thread plays a melody (10.5 s at
    // 115 200 baud is 121 kB; a 300 kB/s flood, 3 MB), so that no byte is ever held back
    // at the line. It is delivered in slices, so its size never keeps the window from
    // answering. A full queue holds the reader back instead of dropping bytes.
    static constexpr std::size_t kDefaultQueueCapacity = 16u << 20;

    bool TakeReceived(std::size_t max, std::vector<std::uint8_t>& out) override {
        return queue_.TakeUpTo(max, out);
    }
    std::size_t Queued() const override { return queue_.Size(); }
    bool Lost() const override { return lost_.load(std::memory_order_acquire); }
    PortError LostError() const override {
        std::lock_guard lock(lostMutex_);
        return lostError_;
    }
    // The reader calls it on a hang-up, the writer on a failed write, the link on a write
    // that stopped part-way; the first reason stays.
    void MarkLost(PortError error) override {
        {
            std::lock_guard lock(lostMutex_);
            if (lost_.load(std::memory_order_relaxed))
                return;
            lostError_ = std::move(error);
            lost_.store(true, std::memory_order_release);
        }
        if (wake_)
            wake_();
    }

protected:
    QueuedPort(std::function<void()> wake, std::size_t queueCapacity)
        : wake_(wake), queue_(queueCapacity, std::move(wake)) {}

    const std::function<void()> wake_;
    ByteQueue queue_;

private:
    std::atomic<bool> lost_{false};
    mutable std::mutex lostMutex_;
    PortError lostError_;
};

} // namespace horavox
