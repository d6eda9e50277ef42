#pragma once

#include <chrono>
#include <string>

namespace horavox {

// The UUCP-style lock file of a serial device ("LCK..ttyUSB0" in /run/lock, holding the
// owner's process id), the convention minicom, screen, Qt's QSerialPort and other serial
// programs share, so that two programs never talk to one board at once.

// Where the lock of `devicePath` lives (symbolic links resolved).
std::string UucpLockPathFor(const std::string& devicePath);

enum class UucpLock {
    Taken,       // we created it; remove it when the port closes
    OursAlready, // another link of this process holds it; the device's own lock decides
    Busy,        // a live process other than us holds it
    NotTaken,    // the lock directory would not let us; no reason to refuse the port
};

// The longest TakeUucpLock waits for the lock folder's guard (an flock on the folder)
// before it goes on without it.
inline constexpr std::chrono::milliseconds kLockFolderGuardWait{1000};

// Takes the lock for this process, replacing a stale one (whose process is gone). Two
// programs starting at once never both get Taken: the file appears whole, in one step,
// and the check of a stale lock is done by one of our processes at a time. It never waits
// on other programs for long: a guard on the folder that another program holds is waited
// for kLockFolderGuardWait at most, and the lock file is read without blocking.
UucpLock TakeUucpLock(const std::string& lockPath);

// The process id a lock file holds; 0 when it is missing or holds none.
long UucpLockPid(const std::string& lockPath);

} // namespace horavox
