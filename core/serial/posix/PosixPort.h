#pragma once

#include "serial/LineSettings.h"
#include "serial/PortFailure.h"
#include "serial/PortLine.h"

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

// What a user refused a device can do about it, from the device's owner and mode: join the
// serial group that owns it, or (when it belongs to root or another group not meant for
// users) ask the administrator for a udev rule. Empty when the device cannot be looked at.
std::string PermissionHint(const std::string& devicePath);
// The same for the window, in Chinese and short enough for a tooltip.
PortTrouble PermissionTrouble(const std::string& devicePath);

// One open serial device: a file descriptor in raw mode, a reader thread that moves
// whatever arrives into a ByteQueue, and blocking writes bounded by the time-outs.
// Plain C++ with no Qt, so that its threads (serial/SerialLink.h) can be checked on their
// own.
class PosixPort : public PortLine {
public:
    // Opens `path` for exclusive use with the given line settings. On failure returns
    // null and fills `failure`. `wake` is called from the reader thread when bytes arrive
    // or the line is lost.
    static std::unique_ptr<PosixPort> Open(const std::string& path, const LineSettings& settings,
                                           std::function<void()> wake, OpenFailure& failure,
                                           std::size_t queueCapacity = kDefaultQueueCapacity);
    ~PosixPort();
    PosixPort(const PosixPort&) = delete;
    PosixPort& operator=(const PosixPort&) = delete;

    // How long closing waits for unsent bytes to go out before it drops them.
    static constexpr std::chrono::milliseconds kCloseDrainWait{250};

    // Writes the bytes and returns how many went out: all of them, or fewer when the line
    // failed or ioTimeout + ioTimeout per byte ran out.
    std::size_t Write(std::string_view bytes);

private:
    PosixPort(int fd, std::string lockPath, const LineSettings& settings,
              std::function<void()> wake, std::size_t queueCapacity);
    void ReadLoop();
    void LoseLine(int error, const char* what);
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
};

} // namespace horavox
