#pragma once

#include "serial/PortList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace horavox {

// What went wrong with a port, as facts: which problem, the system's own error number and
// text, and what this machine showed about the cause. The serial code only finds these;
// the program (program/PortWords.h) says them to the user, in the window and on standard
// error.
enum class PortProblem {
    None,
    // Opening.
    NotMapped,      // the number leads to no device (past COM96, with no port folder)
    NoSuchDevice,   // nothing is there (a wrong number, an adapter unplugged)
    SeizedByBrltty, // brltty took a CH340/CH341 adapter, which therefore has no tty
    BaudRate,       // 0 (an empty baud box), or a rate the driver refused
    StopBits,       // one and a half stop bits with 8 data bits
    InUse,          // another program has the port (holders, lock file)
    ModemManager,   // ModemManager is probing a ttyACM device just plugged in
    Permission,     // the system refused this user the device (owner)
    NotSerial,      // the device is no serial port
    Unresponsive,   // the adapter does not answer (Windows, after sleep or an unplug)
    SystemError,    // anything else the system said (step, systemError, systemText)
    // An open line lost.
    HungUp,       // the line hung up: an adapter unplugged, or its far end closed
    AdapterGone,  // the adapter went away or stopped answering (Windows)
    WriteStopped, // a write stopped part-way (written of total)
    LineFailed,   // a read or a write failed (step, systemError, systemText)
};

// What the port was doing when the system said no; for the line on standard error.
enum class PortStep {
    None,
    Open,
    ReadSettings,
    ApplySettings,
    SetTimeouts,
    MakeWakeUp, // the reader's wake-up pipe or stop event
    Wait,       // the reader waiting for data
    Read,
    Write,
};

// A process holding a device open.
struct PortHolder {
    long pid = 0;
    std::string name; // its command name, as ps shows it
    friend bool operator==(const PortHolder&, const PortHolder&) = default;
};

// Who owns a device node, for what a user refused it can do.
struct DeviceOwner {
    std::string user;
    std::string group;
    std::string mode;         // "0600"
    std::string kernel;       // the device's own name, links resolved: "ttyS0"
    bool serialGroup = false; // a group meant for users to join (dialout, uucp, tty, serial)
    friend bool operator==(const DeviceOwner&, const DeviceOwner&) = default;
};

struct PortError {
    PortProblem problem = PortProblem::None;
    PortStep step = PortStep::None;
    int systemError = 0;    // errno or GetLastError; 0 when the reason is our own
    std::string systemText; // the system's words for it (strerror, FormatMessage)
    std::string device;     // what COMn opens, e.g. /dev/ttyUSB0 or \\.\COM5

    std::int32_t baud = 0;            // BaudRate
    std::vector<PortHolder> holders;  // InUse: the processes with it open, by pid
    bool holdersSought = false;       // InUse: whether this system let them be looked for
    std::string lockPath;             // InUse: the lock file another program keeps
    long lockOwner = 0;               // InUse: the process id in that lock file
    bool ownerKnown = false;          // Permission: whether `owner` could be read
    DeviceOwner owner;                // Permission
    std::string usbId;                // SeizedByBrltty, ModemManager: "1a86:7523"
    std::string brlttyRules; // SeizedByBrltty: its udev rules, where it has a file
    std::string kernelName;           // ModemManager: "ttyACM0"
    std::vector<PresentPort> present; // NotMapped, NoSuchDevice: the ports there are
    std::size_t written = 0;          // WriteStopped
    std::size_t total = 0;            // WriteStopped

    explicit operator bool() const { return problem != PortProblem::None; }
    friend bool operator==(const PortError&, const PortError&) = default;
};

} // namespace horavox
