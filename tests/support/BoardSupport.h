#pragma once

// What the tests against a pty board share: the bytes the board read, the process's own
// resources and the serial lock files. POSIX only.

#include "Flood.h"
#include "Noise.h"
#include "PtyBoard.h"
#include "Wire.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define HORAVOX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HORAVOX_ASAN 1
#endif
#endif
#ifdef HORAVOX_ASAN
// The heap in use, from the sanitizer runtime (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace horavox::testing {

// What the board read, as bytes.
inline std::string BytesOf(const std::vector<PtyBoard::Received>& received) {
    std::string out;
    out.reserve(received.size());
    for (const auto& r : received)
        out.push_back(static_cast<char>(r.byte));
    return out;
}

// The codes the board read.
inline std::vector<std::int32_t> DecodeCodes(const std::vector<PtyBoard::Received>& received) {
    return DecodeCodes(BytesOf(received));
}

// Writes to the board's line past the link, as another program would: a marker behind what
// the link wrote, without the flush that opening the link again does. Once the board has
// read the marker, anything the link wrote before it has been read too.
inline bool WriteToLine(const PtyBoard& board, std::string_view bytes) {
    const int line = ::open(board.SlavePath().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (line < 0)
        return false;
    const bool written =
        ::write(line, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(line);
    return written;
}

// CPU time (user + system) this process has used so far.
inline std::chrono::microseconds ProcessCpuTime() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto us = [](const timeval& tv) {
        return std::chrono::seconds(tv.tv_sec) + std::chrono::microseconds(tv.tv_usec);
    };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

inline std::size_t CountEntries(const char* dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

inline std::size_t OpenDescriptors() {
    return CountEntries("/proc/self/fd");
}

inline std::size_t Threads() {
    return CountEntries("/proc/self/task");
}

// The memory the process holds: its resident pages. AddressSanitizer keeps every freed
// block in quarantine (up to 256 MB), which would swamp that figure, so there it is the
// heap in use instead.
inline long long MemoryInUse() {
#ifdef HORAVOX_ASAN
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
#endif
}

// The usual lock directory of serial ports, where other programs look too.
inline std::string LockDirectory() {
    struct stat st {};
    return ::stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode) ? "/run/lock" : "/var/lock";
}

// Whether this user may put lock files there (a machine without the usual folder, or one
// that keeps it to root, lets tests that place a lock file of another program only skip).
inline bool LockDirectoryWritable() {
    return ::access(LockDirectory().c_str(), W_OK) == 0;
}

// The lock file other programs use for a device: LCK.. and the name under /dev, with "/"
// as "_" (so /dev/pts/3 is LCK..pts_3).
inline std::string LockFileOf(const std::string& device) {
    char resolved[PATH_MAX];
    std::string name = ::realpath(device.c_str(), resolved) ? resolved : device;
    if (name.rfind("/dev/", 0) == 0)
        name.erase(0, 5);
    std::replace(name.begin(), name.end(), '/', '_');
    return LockDirectory() + "/LCK.." + name;
}

inline long LockFilePid(const std::string& path) {
    std::ifstream in(path);
    long pid = 0;
    return in >> pid ? pid : 0;
}

// Lock files that name this process: none may remain once its links are closed.
inline std::vector<std::string> OwnLockFiles() {
    std::vector<std::string> own;
    for (const auto& e : std::filesystem::directory_iterator(LockDirectory())) {
        const std::string name = e.path().filename().string();
        if (name.rfind("LCK..", 0) == 0 && LockFilePid(e.path().string()) == ::getpid())
            own.push_back(name);
    }
    return own;
}

// Another process holding an exclusive flock on a folder, as any local program of any user
// may do to the shared lock folder, until this object goes, or a minute at most: code that
// waited for it would then go on, and find Held() false, instead of hanging the test.
class FolderFlockHolder {
public:
    explicit FolderFlockHolder(const std::string& dir) {
        int ready[2], release[2];
        if (::pipe(ready) != 0)
            return;
        if (::pipe(release) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        const char* path = dir.c_str();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path, O_RDONLY | O_DIRECTORY);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            // Until the parent lets go or ends, a minute at most.
            pollfd released{release[0], POLLIN, 0};
            ::poll(&released, 1, 60000);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char ok = 0;
        taken_ = pid_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == '1';
        ::close(ready[0]);
    }
    ~FolderFlockHolder() {
        if (release_ >= 0)
            ::close(release_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    FolderFlockHolder(const FolderFlockHolder&) = delete;
    FolderFlockHolder& operator=(const FolderFlockHolder&) = delete;

    // The other process took the flock and has it still.
    bool Held() {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_)
            pid_ = -1; // it let go and ended
        return taken_ && pid_ > 0;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool taken_ = false;
};

// Whether this process could take an exclusive flock on the folder right now (and gives
// it back at once).
inline bool FolderFlockFree(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

} // namespace horavox::testing
