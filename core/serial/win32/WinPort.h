#pragma once

#include "serial/LineSettings.h"
#include "serial/Port.h"
#include "serial/PortError.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace horavox {

// What a system error (GetLastError) on a port stands for: when it would not open, and when
// an open line failed.
PortProblem ProblemOfOpenError(unsigned long error);
PortProblem ProblemOfLostLine(unsigned long error);

// The system's text for an error, in UTF-8, without its closing full stop.
std::string SystemMessage(unsigned long error);

// One open COM port on Windows, with the same contract as the POSIX port: exclusive
// open, the line settings applied, a reader thread feeding a ByteQueue, and writes
// bounded by the time-outs. Overlapped I/O lets the reader be stopped at once. Threads:
// serial/SerialLink.h.
class WinPort final : public QueuedPort {
public:
    static std::unique_ptr<WinPort> Open(const std::string& path, const LineSettings& settings,
                                         std::function<void()> wake, PortError& error,
                                         std::size_t queueCapacity = kDefaultQueueCapacity);
    ~WinPort();
    WinPort(const WinPort&) = delete;
    WinPort& operator=(const WinPort&) = delete;

    // Writes the bytes and returns how many went out (fewer on a failure or time-out).
    std::size_t Write(std::string_view bytes) override;
    // From ClearCommError: a framing, parity or overrun error since the last call counts
    // once each (the driver keeps no counts).
    LineErrors TakeLineErrors() override;
    // Against the DCB read back right after the open (GetCommState); the programs holding
    // the port cannot be looked for here.
    std::optional<LineChange> CheckLine() override;

private:
    WinPort(void* handle, const LineSettings& settings, std::function<void()> wake,
            std::size_t queueCapacity);
    void ReadLoop();
    void LoseLine(unsigned long error, PortStep step);

    void* handle_;
    void* stopEvent_ = nullptr;
    // The line as this port set it, read back (a DCB), kept as bytes to keep windows.h out.
    std::vector<unsigned char> applied_;
    std::atomic<bool> stopping_{false}; // set before stopEvent_
    LineSettings settings_;
    std::thread reader_;
};

} // namespace horavox
