// The host's half of the driver tests: plays the board on the socket behind QEMU's emulated
// FTDI adapter (usb-serial), pulls the adapter out and puts it back through QEMU's monitor
// (QMP device_del / device_add), and takes its orders from the test program in the guest
// over a virtio-serial port.
//
//   driver_host BOARD_SOCKET CONTROL_SOCKET QMP_SOCKET DEVICE_JSON
//
// DEVICE_JSON is the adapter as -device was given it ({"driver":"usb-serial","id":...});
// device_add gets the same, so it comes back on the same USB port with the same serial.

#include "BoardServer.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace horavox::drivers;
using Clock = std::chrono::steady_clock;

namespace {

// Connects to a unix socket that QEMU listens on, waiting for QEMU to create it.
int ConnectWhenThere(const std::string& path, std::chrono::seconds patience, std::string& error) {
    const auto deadline = Clock::now() + patience;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        error = "socket path too long: " + path;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = "socket: " + std::string(std::strerror(errno));
            return -1;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        const int why = errno;
        ::close(fd);
        if (Clock::now() >= deadline) {
            error = "cannot connect to " + path + ": " + std::strerror(why);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// QEMU's monitor in its JSON form: one message a line.
class Qmp {
public:
    explicit Qmp(int fd) : fd_(fd) {}
    ~Qmp() { ::close(fd_); }
    Qmp(const Qmp&) = delete;
    Qmp& operator=(const Qmp&) = delete;

    bool Start(std::string& error) {
        std::string greeting;
        if (!Next(greeting, error) || greeting.find("\"QMP\"") == std::string::npos) {
            error = "no QMP greeting: " + error + greeting;
            return false;
        }
        return Execute(R"({"execute":"qmp_capabilities"})", error);
    }

    // Runs a command; events that arrive meanwhile are kept for WaitForEvent.
    bool Execute(const std::string& command, std::string& error) {
        const std::string line = command + "\n";
        if (::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            error = "cannot send to QMP: " + std::string(std::strerror(errno));
            return false;
        }
        for (;;) {
            std::string message;
            if (!Next(message, error))
                return false;
            if (message.find("\"return\"") != std::string::npos)
                return true;
            if (message.find("\"error\"") != std::string::npos) {
                error = message;
                return false;
            }
            events_ += message + "\n";
        }
    }

    // Waits for an event whose line contains both `name` and `detail`.
    bool WaitForEvent(const std::string& name, const std::string& detail, std::string& error) {
        for (;;) {
            for (std::size_t at = 0, end; (end = events_.find('\n', at)) != std::string::npos;
                 at = end + 1) {
                const std::string event = events_.substr(at, end - at);
                if (event.find(name) != std::string::npos &&
                    event.find(detail) != std::string::npos) {
                    events_.erase(0, end + 1);
                    return true;
                }
            }
            std::string message;
            if (!Next(message, error)) {
                error = "waiting for " + name + ": " + error;
                return false;
            }
            events_ += message + "\n";
        }
    }

private:
    bool Next(std::string& message, std::string& error) {
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        for (;;) {
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                message = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return true;
            }
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd fd{fd_, POLLIN, 0};
            if (left <= 0 || ::poll(&fd, 1, static_cast<int>(left)) <= 0) {
                error = "QMP said nothing for 15 s";
                return false;
            }
            char chunk[1024];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0) {
                error = "QMP closed";
                return false;
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    int fd_;
    std::string buffer_;
    std::string events_;
};

std::string DeviceId(const std::string& deviceJson) {
    const std::string key = "\"id\":\"";
    const std::size_t at = deviceJson.find(key);
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + key.size();
    return deviceJson.substr(start, deviceJson.find('"', start) - start);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: driver_host BOARD_SOCKET CONTROL_SOCKET QMP_SOCKET DEVICE_JSON\n");
        return 2;
    }
    const std::string deviceJson = argv[4];
    const std::string id = DeviceId(deviceJson);
    std::string error;
    const int board = ConnectWhenThere(argv[1], std::chrono::seconds(30), error);
    const int control = board < 0 ? -1 : ConnectWhenThere(argv[2], std::chrono::seconds(5), error);
    const int monitor =
        control < 0 ? -1 : ConnectWhenThere(argv[3], std::chrono::seconds(5), error);
    if (monitor < 0 || id.empty()) {
        std::fprintf(stderr, "driver_host: %s\n",
                     id.empty() ? "the device has no id" : error.c_str());
        return 1;
    }
    Qmp qmp(monitor);
    if (!qmp.Start(error)) {
        std::fprintf(stderr, "driver_host: %s\n", error.c_str());
        return 1;
    }

    BoardPlug plug;
    bool taken = false;
    plug.openLine = [&](std::string& why) {
        if (taken) {
            why = "the socket to QEMU is opened once";
            return -1;
        }
        taken = true;
        return board;
    };
    // device_del of a USB device needs nothing from the guest: it is gone when QEMU says so.
    plug.unplug = [&](std::string& why) {
        return qmp.Execute(R"({"execute":"device_del","arguments":{"id":")" + id + "\"}}", why) &&
               qmp.WaitForEvent("DEVICE_DELETED", "\"" + id + "\"", why);
    };
    plug.replug = [&](std::string& why) {
        return qmp.Execute(R"({"execute":"device_add","arguments":)" + deviceJson + "}", why);
    };
    const bool quit = ServeBoard(control, plug, error);
    ::close(control);
    if (!quit) {
        std::fprintf(stderr, "driver_host: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
