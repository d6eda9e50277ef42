#pragma once

// Other programs on a serial device: one holding it, as minicom or screen would, and one
// that changes the line's settings under the program that holds it, as brltty's probing
// does. POSIX only.

#include "Waiting.h"

#include <chrono>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace horavox::testing {

// A child process that becomes /bin/sleep (so /proc and ps show that name) once `prepare`
// succeeded in it; what `prepare` opened stays open through the exec. Ready once it runs
// as sleep; a child whose `prepare` failed ends, and is never ready.
class SleepingChild {
public:
    template <class Prepare> explicit SleepingChild(Prepare prepare) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (!prepare())
                ::_exit(3);
            ::execl("/bin/sleep", "sleep", "300", static_cast<char*>(nullptr));
            ::_exit(4);
        }
        if (pid_ > 0)
            WaitUntil(
                [this] {
                    if (::waitpid(pid_, nullptr, WNOHANG) == pid_)
                        pid_ = -1; // `prepare` failed: it ended
                    return pid_ < 0 || Ready();
                },
                std::chrono::seconds(10));
    }
    ~SleepingChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    SleepingChild(const SleepingChild&) = delete;
    SleepingChild& operator=(const SleepingChild&) = delete;

    pid_t Pid() const { return pid_; }
    bool Ready() const { return pid_ > 0 && Name() == "sleep"; }

private:
    std::string Name() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/comm");
        std::string name;
        std::getline(in, name);
        return name;
    }

    pid_t pid_ = -1;
};

// With `device` it opens the device and takes its kernel lock (flock) first; without, it
// holds nothing and a test may name it in a lock file.
class HolderProcess : public SleepingChild {
public:
    explicit HolderProcess(const std::string& device = {})
        : SleepingChild([&device] {
              if (device.empty())
                  return true;
              const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
              return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
          }) {}
};

// 19200 baud, line-by-line input and echo, as brltty once left a line: a prober's line.
inline void CookedWithEcho(termios& tio) {
    ::cfsetispeed(&tio, B19200);
    ::cfsetospeed(&tio, B19200);
    tio.c_lflag |= ICANON | ECHO;
}

// Opens the device another program holds (root may: the kernel's lock keeps out only
// others), puts `setLine` on its line and stays.
class LineProber : public SleepingChild {
public:
    LineProber(const std::string& device, void (*setLine)(termios&))
        : SleepingChild([&device, setLine] {
              const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
              termios tio{};
              if (fd < 0 || ::tcgetattr(fd, &tio) != 0)
                  return false;
              setLine(tio);
              return ::tcsetattr(fd, TCSANOW, &tio) == 0;
          }) {}
};

} // namespace horavox::testing
