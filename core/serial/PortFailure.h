#pragma once

#include <string>

namespace horavox {

// What the window tells the user about a port that failed or went away, in Chinese (UTF-8,
// as every text of the program's own: it is made of our words, numbers and names the
// system gives, never of what the user typed): why, and what to do about it.
struct PortTrouble {
    std::string reason; // "端口正被其他程序使用（minicom，进程 4242）"
    std::string advice; // "请关闭它后再按“连接”"; may be empty
    friend bool operator==(const PortTrouble&, const PortTrouble&) = default;
};

// Why an open failed, for the one diagnostic line the link prints.
struct OpenFailure {
    int error = 0;        // the system's error number, or 0 when the reason is our own
    std::string reason;   // plain text: the system's message or ours
    std::string hint;     // what the user can do about it, may be empty
    bool missing = false; // there is no such device (a wrong number, a board unplugged)
    long lockOwner = 0;   // the process whose lock file holds the port, if that is why
};

// Why the open of `device` failed, for the window: what this machine shows of the cause
// (serial/posix/PortTroublePosix.h, serial/win32/WinPort.h).
PortTrouble ExplainOpenFailure(const OpenFailure& failure, const std::string& device);

} // namespace horavox
