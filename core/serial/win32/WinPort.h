#pragma once

#include "serial/LineSettings.h"
#include "serial/PortFailure.h"
#include "serial/PortLine.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace horavox {

// What the window says of a system error (GetLastError) when a port would not open, and when
// an open one failed; `message` is the system's own text for it.
PortTrouble OpenTroubleOfError(unsigned long error, const std::string& message);
PortTrouble LostTroubleOfError(unsigned long error, const std::string& message);

// One open COM port on Windows, with the same contract as the POSIX port: exclusive
// open, the line settings applied, a reader thread feeding a ByteQueue, and writes
// bounded by the time-outs. Overlapped I/O lets the reader be stopped at once. Threads:
// serial/SerialLink.h.
class WinPort : public PortLine {
public:
    static std::unique_ptr<WinPort> Open(const std::string& path, const LineSettings& settings,
                                         std::function<void()> wake, OpenFailure& failure,
                                         std::size_t queueCapacity = kDefaultQueueCapacity);
    ~WinPort();
    WinPort(const WinPort&) = delete;
    WinPort& operator=(const WinPort&) = delete;

    // Writes the bytes and returns how many went out (fewer on a failure or time-out).
    std::size_t Write(std::string_view bytes);

private:
    WinPort(void* handle, const LineSettings& settings, std::function<void()> wake,
            std::size_t queueCapacity);
    void ReadLoop();
    void LoseLine(unsigned long error, const char* what);

    void* handle_;
    void* stopEvent_ = nullptr;
    LineSettings settings_;
    std::thread reader_;
};

} // namespace horavox
