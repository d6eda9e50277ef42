// Apart from the rest: <asm/termbits.h> cannot share a file with <termios.h>.
#include "LineState.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <fcntl.h>
#include <unistd.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace horavox::drivers {

namespace {

// Reads everything in one TCGETS2 call, so on failure `state` is left untouched and only `error`
// is set.
bool ReadFrom(int fd, LineState& state, std::string& error) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) {
        error = std::string("TCGETS2: ") + std::strerror(errno);
        return false;
    }
    // termios2 carries the rates as plain numbers rather than B-codes, so a rate such as 250000
    // reads as 250000.
    state.inputSpeed = tio.c_ispeed;
    state.outputSpeed = tio.c_ospeed;
    // Only CS8 counts as eight bits; CS5, CS6 and CS7 all give false.
    state.eightBits = (tio.c_cflag & CSIZE) == CS8;
    state.parity = (tio.c_cflag & PARENB) != 0;
    state.twoStopBits = (tio.c_cflag & CSTOPB) != 0;
    state.hardwareFlow = (tio.c_cflag & CRTSCTS) != 0;
    state.receiverOn = (tio.c_cflag & CREAD) != 0;
    state.cooked = (tio.c_lflag & ICANON) != 0;
    state.echo = (tio.c_lflag & ECHO) != 0;
    state.iflag = tio.c_iflag;
    state.oflag = tio.c_oflag;
    state.cflag = tio.c_cflag;
    state.lflag = tio.c_lflag;
    state.vmin = tio.c_cc[VMIN];
    state.vtime = tio.c_cc[VTIME];
    return true;
}

} // namespace

// Prints only the output speed. snprintf cuts the text short rather than overflowing the 160
// bytes.
std::string LineState::Text() const {
    char text[160];
    std::snprintf(text, sizeof text,
                  "%u baud %d%c%c%s%s, iflag %o oflag %o cflag %o lflag %o min %u time %u",
                  outputSpeed, eightBits ? 8 : 7, parity ? 'P' : 'N', twoStopBits ? '2' : '1',
                  cooked ? ", cooked" : "", echo ? ", echo" : "", iflag, oflag, cflag, lflag,
                  static_cast<unsigned>(vmin), static_cast<unsigned>(vtime));
    return text;
}

bool ReadLineState(const std::string& device, LineState& state, std::string& error) {
    // O_NONBLOCK keeps the open from waiting for carrier, and O_NOCTTY keeps the device from
    // becoming the controlling terminal.
    const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "open " + device + ": " + std::strerror(errno);
        return false;
    }
    const bool read = ReadFrom(fd, state, error);
    ::close(fd);
    // The descriptor is already closed here on either path; the device name is put in front of
    // ReadFrom's reason.
    if (!read)
        error = device + ": " + error;
    return read;
}

LineSampler::LineSampler(const std::string& device)
    : fd_(::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ < 0) {
        error_ = "open " + device + ": " + std::strerror(errno);
        return;
    }
    // Samples every 20 ms until a stop is requested. The first failed read records the reason and
    // ends the thread, but the samples taken so far are kept.
    thread_ = std::jthread([this](std::stop_token stop) {
        while (!stop.stop_requested()) {
            Sample sample{std::chrono::steady_clock::now(), {}, false};
            int exclusive = 0;
            std::string error;
            if (!ReadFrom(fd_, sample.line, error) || ioctl(fd_, TIOCGEXCL, &exclusive) != 0) {
                std::lock_guard lock(mutex_);
                // An empty `error` means ReadFrom succeeded, so the failure came from TIOCGEXCL
                // and errno still holds its cause.
                error_ = error.empty() ? std::string("TIOCGEXCL: ") + std::strerror(errno) : error;
                return;
            }
            sample.exclusive = exclusive != 0;
            {
                std::lock_guard lock(mutex_);
                samples_.push_back(sample);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

LineSampler::~LineSampler() {
    // Joins the thread before closing the descriptor it reads from.
    Stop();
    if (fd_ >= 0)
        ::close(fd_);
}

void LineSampler::Stop() {
    // Not joinable after a first Stop, or when the open failed and no thread started, so calling
    // it again does nothing.
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

std::vector<LineSampler::Sample> LineSampler::Samples() {
    std::lock_guard lock(mutex_);
    return samples_;
}

std::string LineSampler::Error() {
    std::lock_guard lock(mutex_);
    return error_;
}

} // namespace horavox::drivers
