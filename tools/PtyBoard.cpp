/*
 * Simulates the board's end of a serial line with a pseudo-terminal whose slave end is published
 * by a symlink. Create opens the pty, sets raw mode, links it and starts ReadLoop on its own
 * thread. That thread copies what the program writes into received_ under mutex_ and wakes
 * WaitForBytes through arrived_. A pipe wakes the thread from poll to stop it or re-check paused_.
 * Destroy undoes Create, and HangUp and Reconnect are built from the two. TempPortDir supplies a
 * folder removed at the end.
 */
#include "PtyBoard.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace horavox {

PtyBoard::PtyBoard(std::string portDir, int portNumber)
    : portDir_(std::move(portDir)), portNumber_(portNumber),
      linkPath_(portDir_ + "/com" + std::to_string(portNumber)) {
    Create();
}

PtyBoard::~PtyBoard() {
    Destroy();
    ::unlink(linkPath_.c_str());
}

void PtyBoard::Create() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    slavePath_ = name;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Raw on both ends: the board's bytes are binary, nothing may be echoed or translated.
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    ::unlink(linkPath_.c_str());
    if (::symlink(slavePath_.c_str(), linkPath_.c_str()) != 0)
        throw std::runtime_error("symlink " + linkPath_ + ": " + std::strerror(errno));
    // The pipe must exist before the thread starts, because ReadLoop polls its read end.
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    reader_ = std::thread([this] { ReadLoop(); });
}

void PtyBoard::Destroy() {
    // Writing 's' wakes the reader from its endless poll so that join can return.
    if (stopPipe_[1] >= 0) {
        const char stop = 's';
        (void)!::write(stopPipe_[1], &stop, 1);
    }
    if (reader_.joinable())
        reader_.join();
    // Each descriptor is reset to -1, so calling Destroy again through HangUp and then the
    // destructor closes nothing twice, and Connected reads false.
    for (int* fd : {&master_, &slave_, &stopPipe_[0], &stopPipe_[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void PtyBoard::ReadLoop() {
    std::uint8_t buffer[4096];
    for (;;) {
        // While paused the master is polled for no events, so it is not read, although hang-up and
        // error events are still reported.
        const short wanted = paused_.load() ? short{0} : short{POLLIN};
        pollfd fds[2] = {{master_, wanted, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The stop pipe is checked first: 's' or a failed read ends the thread, while 'p' just
        // polls again with the current paused_.
        if (fds[1].revents != 0) {
            char command = 's';
            if (::read(stopPipe_[0], &command, 1) != 1 || command == 's')
                return;
            continue;
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                // Every byte of one read shares one timestamp.
                const auto now = Clock::now();
                {
                    std::lock_guard lock(mutex_);
                    for (ssize_t i = 0; i < n; ++i)
                        received_.push_back({buffer[i], now});
                }
                arrived_.notify_all();
                continue;
            }
            // A read of 0 or a hard error falls through to the hang-up check below.
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // The slave is held open by us, so this only happens while being torn down;
            // back off instead of spinning.
            ::poll(&fds[1], 1, 10);
        }
    }
}

// Keeps writing until every byte is out, retrying on EINTR and EAGAIN, and blocks for as long as
// the program does not read.
bool PtyBoard::Send(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return false;
        }
    }
    return true;
}

bool PtyBoard::Send(std::initializer_list<std::uint8_t> bytes) {
    std::string data(bytes.begin(), bytes.end());
    return Send(std::string_view(data));
}

std::size_t PtyBoard::SendWithin(std::string_view bytes, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Rounded up so a fraction of a millisecond still waits: 2.3 ms left gives a 3 ms poll.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        pollfd out{master_, POLLOUT, 0};
        // A timeout or interrupted poll loops back, and the deadline check above then ends the
        // loop.
        if (::poll(&out, 1, static_cast<int>(left.count())) <= 0)
            continue;
        if (!(out.revents & POLLOUT))
            break; // the line is gone
        // A blocking write would wait for room for all of it; non-blocking only for this
        // write, since the reader thread copes with EAGAIN and Send keeps its blocking end.
        const int flags = ::fcntl(master_, F_GETFL);
        ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        ::fcntl(master_, F_SETFL, flags);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            break;
    }
    return done;
}

std::vector<PtyBoard::Received> PtyBoard::ReceivedBytes() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::size_t PtyBoard::ReceivedCount() const {
    std::lock_guard lock(mutex_);
    return received_.size();
}

void PtyBoard::ClearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

bool PtyBoard::WaitForBytes(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked before waiting, so bytes already received, or a count of 0, return
    // true at once.
    return arrived_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

void PtyBoard::HangUp() {
    Destroy();
}

// received_ is not cleared, so bytes from before the reconnect stay in the log.
void PtyBoard::Reconnect() {
    Destroy();
    Create();
}

void PtyBoard::PauseReading() {
    paused_ = true;
    // 'p' wakes the reader so that it stops polling the master at once.
    const char recheck = 'p';
    (void)!::write(stopPipe_[1], &recheck, 1);
}

void PtyBoard::ResumeReading() {
    paused_ = false;
    const char recheck = 'p';
    (void)!::write(stopPipe_[1], &recheck, 1);
}

bool PtyBoard::Connected() const {
    return master_ >= 0;
}

std::size_t PtyBoard::UnreadByProgram() const {
    int count = 0;
    // FIONREAD on the slave counts the board's bytes still queued for the program.
    if (slave_ < 0 || ::ioctl(slave_, FIONREAD, &count) != 0 || count < 0)
        return 0;
    return static_cast<std::size_t>(count);
}

void PtyBoard::DropUnread() {
    if (slave_ >= 0)
        ::tcflush(slave_, TCIFLUSH);
}

// The port code's (serial/posix/CustomBaud.cpp): the line's rate, also one that has no Bnnn
// constant; 0 when it cannot be read.
std::int32_t CurrentBaud(int fd);

int PtyBoard::SlaveBaud() const {
    // With no slave end open the rate is reported as 0.
    return slave_ >= 0 ? static_cast<int>(CurrentBaud(slave_)) : 0;
}

termios PtyBoard::SlaveSettings() const {
    termios tio{};
    ::tcgetattr(slave_, &tio);
    return tio;
}

TempPortDir::TempPortDir() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the X characters in place, so
    // pattern then holds the created path.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/horavox-ports-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    path_ = pattern;
}

TempPortDir::~TempPortDir() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(path_, ec);
}

} // namespace horavox
