#pragma once

// Another program holding a serial device, as minicom or screen would. POSIX only.

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace horavox::testing {

// A child process named "sleep" (it becomes /bin/sleep, so /proc and ps show that name).
// With `device` it first opens the device and takes its kernel lock (flock), which it keeps
// through the exec; without, it holds nothing and a test may name it in a lock file.
class HolderProcess {
public:
    explicit HolderProcess(const std::string& device = {}) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (!device.empty()) {
                const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
                if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
                    ::_exit(3);
            }
            ::execl("/bin/sleep", "sleep", "300", static_cast<char*>(nullptr));
            ::_exit(4);
        }
        // Ready once it runs as sleep: the lock was taken before the exec.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pid_ > 0 && Name() != "sleep" && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~HolderProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    HolderProcess(const HolderProcess&) = delete;
    HolderProcess& operator=(const HolderProcess&) = delete;

    pid_t Pid() const { return pid_; }
    bool Ready() { return pid_ > 0 && Name() == "sleep"; }

private:
    std::string Name() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/comm");
        std::string name;
        std::getline(in, name);
        return name;
    }

    pid_t pid_ = -1;
};

} // namespace horavox::testing
