#include "serial/posix/UucpLock.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace horavox {

long UucpLockPid(const std::string& lockPath) {
    // The lock folder is open to every local user, so what sits at the lock's name is read
    // without waiting and only as far as a process id goes: a pipe put there would hold an
    // open for reading until someone writes to it, and a huge file a scan to its end.
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st {};
    char text[64] = {};
    ssize_t got = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    long pid = 0;
    if (got <= 0 || std::sscanf(text, " %ld", &pid) != 1 || pid <= 0)
        return 0;
    return pid;
}

namespace {

const char* LockDirectory() {
    struct stat st {};
    if (::stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode))
        return "/run/lock";
    return "/var/lock";
}

enum class Owner { None, Us, Other };

// Who holds a lock file: a live process other than us, us, or nobody (missing or stale;
// a file without a process id counts as stale, as other serial programs take it).
Owner LockFileOwner(const std::string& lockPath) {
    const long pid = UucpLockPid(lockPath);
    if (pid <= 0)
        return Owner::None;
    if (pid == static_cast<long>(::getpid()))
        return Owner::Us;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM ? Owner::Other : Owner::None;
}

// Takes the folder's guard without waiting, trying again for a short while. Any local
// program of any user may flock the shared lock folder for as long as it likes, so the
// guard is never waited for beyond that: it only keeps two of our own processes from
// replacing one stale lock together, and the device's own exclusive lock still keeps two
// programs off one port. False when the guard could not be had in time.
bool TakeFolderGuard(int fd) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + kLockFolderGuardWait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::string UucpLockPathFor(const std::string& devicePath) {
    char resolved[PATH_MAX];
    std::string name = ::realpath(devicePath.c_str(), resolved) ? resolved : devicePath;
    if (name.rfind("/dev/", 0) == 0)
        name.erase(0, 5);
    for (char& c : name) {
        if (c == '/')
            c = '_';
    }
    return std::string(LockDirectory()) + "/LCK.." + name;
}

UucpLock TakeUucpLock(const std::string& lockPath) {
    const std::size_t slash = lockPath.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : lockPath.substr(0, slash + 1);

    // Between two of our own processes, looking at a stale lock and replacing it is one
    // step: otherwise both could judge it stale, and the second would remove the first
    // one's fresh lock and take it again.
    const Fd guard{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (guard.fd >= 0)
        (void)TakeFolderGuard(guard.fd);

    switch (LockFileOwner(lockPath)) {
    case Owner::Other: return UucpLock::Busy;
    case Owner::Us: return UucpLock::OursAlready;
    case Owner::None: break;
    }

    // The lock is written under a name of our own and then linked into place, so that it
    // appears whole: a program that looks at that moment never finds it empty.
    char line[32];
    const int len = std::snprintf(line, sizeof line, "%10ld\n", static_cast<long>(::getpid()));
    const std::string scratch = lockPath + "." + std::to_string(::getpid()) + ".new";
    {
        const Fd out{::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
        if (out.fd < 0 || len <= 0 ||
            ::write(out.fd, line, static_cast<std::size_t>(len)) != static_cast<ssize_t>(len)) {
            ::unlink(scratch.c_str());
            return UucpLock::NotTaken;
        }
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::link(scratch.c_str(), lockPath.c_str()) == 0) {
            ::unlink(scratch.c_str());
            return UucpLock::Taken;
        }
        if (errno != EEXIST)
            break;
        // Still there: stale (its process is gone), or another program's that appeared just
        // now (it does not share our guard).
        if (LockFileOwner(lockPath) != Owner::None) {
            ::unlink(scratch.c_str());
            return UucpLock::Busy;
        }
        ::unlink(lockPath.c_str());
    }
    ::unlink(scratch.c_str());
    return UucpLock::NotTaken;
}

} // namespace horavox
