#pragma once

#include "serial/LineSettings.h"
#include "serial/Port.h"
#include "serial/PortError.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace horavox {

// Who owns a device node; false when it cannot be looked at.
bool OwnerOf(const std::string& devicePath, DeviceOwner& owner);

// One open serial device: a file descriptor in raw mode, a reader thread that moves
// whatever arrives into a ByteQueue, and blocking writes bounded by the time-outs.
// Plain C++ with no Qt, so that its threads (serial/SerialLink.h) can be checked on their
// own.
class PosixPort final : public QueuedPort {
public:
    // Opens `path` for exclusive use with the given line settings. On failure returns
    // null and fills `error` with what the open itself saw (serial/posix/PortTroublePosix.h
    // finds the rest). `wake`: serial/SerialLink.h.
    static std::unique_ptr<PosixPort> Open(const std::string& path, const LineSettings& settings,
                                           std::function<void()> wake, PortError& error,
                                           std::size_t queueCapacity = kDefaultQueueCapacity);
    ~PosixPort();
    PosixPort(const PosixPort&) = delete;
    PosixPort& operator=(const PosixPort&) = delete;

    // How long closing waits for unsent bytes to go out before it drops them.
    static constexpr std::chrono::milliseconds kCloseDrainWait{250};

    // Writes the bytes and returns how many went out: all of them, or fewer when the line
    // failed or ioTimeout + ioTimeout per byte ran out.
    std::size_t Write(std::string_view bytes) override;
    // From the driver's counters (TIOCGICOUNT), where it keeps them: 8250 UARTs, ftdi_sio,
    // pl2303, cp210x do; a pseudo-terminal and cdc_acm do not.
    LineErrors TakeLineErrors() override;

private:
    PosixPort(int fd, std::string lockPath, const LineSettings& settings,
              std::function<void()> wake, std::size_t queueCapacity);
    void ReadLoop();
    void LoseLine(int error, PortStep step);
    void ReleaseDevice();
    // Gives unsent bytes a moment to go out, then drops them, so that closing never waits
    // on a line that does not drain.
    void DropUnsentOutput();

    int fd_ = -1;
    // Write and ReleaseDevice take turns on fd_.
    std::mutex fdMutex_;
    int wakePipe_[2] = {-1, -1};
    std::string lockPath_;
    LineSettings settings_;
    std::thread reader_;
    // The driver's error counters when last looked at (UI thread only).
    LineErrors counted_;
};

} // namespace horavox
