#include "serial/posix/PosixPort.h"

#include "serial/posix/PortTroublePosix.h"
#include "serial/posix/UucpLock.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#ifdef __linux__
#include <linux/serial.h>
#endif
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace horavox {

// Defined in CustomBaud.cpp: sets a rate that has no Bnnn constant (Linux termios2), and the
// rate the line runs at now (0 when it cannot be read).
bool SetCustomBaud(int fd, std::int32_t baud);
std::int32_t CurrentBaud(int fd);

namespace {

std::string ErrnoText(int error) {
    return std::strerror(error);
}

speed_t StandardSpeed(std::int32_t baud) {
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
#ifdef B460800
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 1152000: return B1152000;
    case 1500000: return B1500000;
    case 2000000: return B2000000;
    case 2500000: return B2500000;
    case 3000000: return B3000000;
    case 3500000: return B3500000;
    case 4000000: return B4000000;
#endif
    default: return B0;
    }
}

// Whether the line has hung up (a pulled adapter, the far end of a pty gone): such a
// descriptor polls POLLHUP from then on.
bool HungUp(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

bool OwnerOf(const std::string& devicePath, DeviceOwner& owner) {
    struct stat st {};
    if (::stat(devicePath.c_str(), &st) != 0)
        return false;
    const struct group* g = ::getgrgid(st.st_gid);
    owner.group = g ? g->gr_name : std::to_string(st.st_gid);
    // The groups that distributions give serial devices to, and that exist so that
    // ordinary users may join them.
    owner.serialGroup = false;
    for (const char* serial : {"dialout", "uucp", "tty", "serial"})
        owner.serialGroup = owner.serialGroup || owner.group == serial;
    const struct passwd* u = ::getpwuid(st.st_uid);
    owner.user = u ? u->pw_name : std::to_string(st.st_uid);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    owner.mode = mode;
    std::string name = devicePath;
    char resolved[PATH_MAX];
    if (::realpath(devicePath.c_str(), resolved))
        name = resolved;
    owner.kernel = name.substr(name.find_last_of('/') + 1);
    return true;
}

namespace {

// The driver's error counters; false where it keeps none.
bool CountedLineErrors(int fd, LineErrors& counted) {
#if defined(__linux__) && defined(TIOCGICOUNT)
    serial_icounter_struct counters{};
    if (::ioctl(fd, TIOCGICOUNT, &counters) != 0)
        return false;
    counted = {static_cast<std::uint32_t>(counters.frame),
               static_cast<std::uint32_t>(counters.parity),
               static_cast<std::uint32_t>(counters.overrun + counters.buf_overrun)};
    return true;
#else
    (void)fd;
    (void)counted;
    return false;
#endif
}

// What an open that the system refused was: the problem its error number stands for.
PortProblem ProblemOfOpenError(int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return PortProblem::NoSuchDevice;
    case EACCES:
    case EPERM: return PortProblem::Permission;
    case EBUSY: return PortProblem::InUse; // another program's TIOCEXCL
    default: return PortProblem::SystemError;
    }
}

PortError SystemFailure(PortProblem problem, PortStep step, int error) {
    PortError e;
    e.problem = problem;
    e.step = step;
    e.systemError = error;
    e.systemText = ErrnoText(error);
    return e;
}

// The line as the board talks: raw 8 data bits, no parity, the stop bits asked for, no
// flow control, reads that return what is there.
void MakeRaw(termios& tio, const LineSettings& settings) {
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    if (settings.stopBits >= 3)
        tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    if (settings.parityCheck)
        tio.c_iflag |= INPCK;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = StandardSpeed(settings.baudRate);
    if (speed != B0) {
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
    }
}

// Takes the open descriptor for this program alone and puts the line settings on it.
// Leaves `error` empty on success.
void ClaimAndConfigure(int fd, const LineSettings& settings, PortError& error) {
    // Exclusive use: flock works for every user (TIOCEXCL alone does not stop root).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        error = SystemFailure(e == EWOULDBLOCK ? PortProblem::InUse : PortProblem::SystemError,
                              PortStep::Open, e);
        return;
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        error = SystemFailure(PortProblem::NotSerial, PortStep::ReadSettings, errno);
        return;
    }
    ::ioctl(fd, TIOCEXCL);
    MakeRaw(tio, settings);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        error = SystemFailure(PortProblem::SystemError, PortStep::ApplySettings, errno);
        ::ioctl(fd, TIOCNXCL);
        return;
    }
    if (StandardSpeed(settings.baudRate) == B0 && !SetCustomBaud(fd, settings.baudRate)) {
        error = SystemFailure(PortProblem::BaudRate, PortStep::ApplySettings, errno);
        error.baud = settings.baudRate;
        ::ioctl(fd, TIOCNXCL);
        return;
    }
    // RTS is asserted while open; DTR is left as the driver has it. A pty has no modem
    // lines, so a failure here means nothing.
    int rts = TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &rts);
    ::tcflush(fd, TCIOFLUSH);
}

} // namespace

std::unique_ptr<PosixPort> PosixPort::Open(const std::string& path, const LineSettings& settings,
                                           std::function<void()> wake, PortError& error,
                                           std::size_t queueCapacity) {
    error = {};
    error.device = path;
    auto failed = [&](PortError e) {
        e.device = path;
        error = std::move(e);
        return nullptr;
    };
    if (settings.stopBits == 2) {
        PortError e;
        e.problem = PortProblem::StopBits;
        return failed(std::move(e));
    }

    const std::string lockPath = UucpLockPathFor(path);
    const UucpLock lock = TakeUucpLock(lockPath);
    if (lock == UucpLock::Busy) {
        PortError e = SystemFailure(PortProblem::InUse, PortStep::Open, EBUSY);
        e.lockPath = lockPath;
        e.lockOwner = UucpLockPid(lockPath);
        return failed(std::move(e));
    }
    const bool lockCreated = lock == UucpLock::Taken;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    PortError opening;
    if (fd < 0)
        opening = SystemFailure(ProblemOfOpenError(errno), PortStep::Open, errno);
    else
        ClaimAndConfigure(fd, settings, opening);
    if (opening) {
        if (fd >= 0)
            ::close(fd);
        if (lockCreated)
            ::unlink(lockPath.c_str());
        return failed(std::move(opening));
    }

    std::unique_ptr<PosixPort> port(new PosixPort(fd, lockCreated ? lockPath : std::string{},
                                                  settings, std::move(wake), queueCapacity));
    // Without its wake-up pipe the reader could never be stopped; the destructor closes
    // the port and the lock.
    if (::pipe2(port->wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return failed(SystemFailure(PortProblem::SystemError, PortStep::MakeWakeUp, errno));
    // Errors counted before this open are not this line's.
    CountedLineErrors(fd, port->counted_);
    ::tcgetattr(fd, &port->applied_);
    port->device_ = path;
    port->reader_ = std::thread([p = port.get()] { p->ReadLoop(); });
    return port;
}

std::optional<LineChange> PosixPort::CheckLine() {
    termios now{};
    std::int32_t baud = 0;
    {
        std::lock_guard lock(fdMutex_);
        if (::tcgetattr(fd_, &now) != 0)
            return std::nullopt; // not a tty any more (the line was lost)
        baud = CurrentBaud(fd_);
    }
    const termios& ours = applied_;
    auto changed = [](tcflag_t a, tcflag_t b, tcflag_t bits) { return (a & bits) != (b & bits); };
    LineChange change;
    if (baud != 0 && baud != settings_.baudRate)
        change.baud = baud;
    change.cooked = changed(now.c_lflag, ours.c_lflag, ICANON);
    // Echo is on with ECHO, or with ECHONL in line-by-line input; ECHOE, ECHOK and the like
    // only say how it is done, and a raw line may have them either way.
    auto echoes = [](const termios& t) {
        return (t.c_lflag & ECHO) != 0 || (t.c_lflag & (ECHONL | ICANON)) == (ECHONL | ICANON);
    };
    change.echo = echoes(now) != echoes(ours);
    change.parity = changed(now.c_cflag, ours.c_cflag, PARENB | PARODD) ||
                    changed(now.c_iflag, ours.c_iflag, INPCK | PARMRK | IGNPAR);
    change.flowControl = changed(now.c_cflag, ours.c_cflag, CRTSCTS) ||
                         changed(now.c_iflag, ours.c_iflag, IXON | IXOFF | IXANY);
    change.otherwise =
        changed(now.c_cflag, ours.c_cflag, CSIZE | CSTOPB | CLOCAL | CREAD) ||
        changed(now.c_lflag, ours.c_lflag, ISIG | IEXTEN) ||
        changed(now.c_oflag, ours.c_oflag, OPOST) ||
        changed(now.c_iflag, ours.c_iflag, ICRNL | INLCR | IGNCR | ISTRIP | IGNBRK | BRKINT) ||
        now.c_cc[VMIN] != ours.c_cc[VMIN] || now.c_cc[VTIME] != ours.c_cc[VTIME];
    if (change.baud == 0 && !change.cooked && !change.echo && !change.parity &&
        !change.flowControl && !change.otherwise)
        return std::nullopt;
    // Ours back at once, then who else has the port now (whoever changed it most likely
    // still does: a prober holds it while it waits for an answer).
    {
        std::lock_guard lock(fdMutex_);
        change.restored =
            ::tcsetattr(fd_, TCSANOW, &applied_) == 0 &&
            (StandardSpeed(settings_.baudRate) != B0 || SetCustomBaud(fd_, settings_.baudRate));
    }
    change.holders = PortHolders("", device_);
    return change;
}

LineErrors PosixPort::TakeLineErrors() {
    LineErrors now;
    {
        std::lock_guard lock(fdMutex_);
        if (!CountedLineErrors(fd_, now))
            return {};
    }
    // The counters only grow; one that went back (a driver that reset them) starts over.
    auto since = [](std::uint32_t later, std::uint32_t before) {
        return later >= before ? later - before : later;
    };
    const LineErrors fresh{since(now.framing, counted_.framing), since(now.parity, counted_.parity),
                           since(now.overrun, counted_.overrun)};
    counted_ = now;
    return fresh;
}

PosixPort::PosixPort(int fd, std::string lockPath, const LineSettings& settings,
                     std::function<void()> wake, std::size_t queueCapacity)
    : QueuedPort(std::move(wake), queueCapacity), fd_(fd), lockPath_(std::move(lockPath)),
      settings_(settings) {}

PosixPort::~PosixPort() {
    // The reader sleeps in poll() on the port and the wake-up pipe, or waits for room in
    // the queue; both are released here, so the join below is short.
    if (wakePipe_[1] >= 0) {
        const char stop = 1;
        (void)!::write(wakePipe_[1], &stop, 1);
    }
    queue_.Stop();
    if (reader_.joinable())
        reader_.join();
    if (fd_ >= 0) {
        DropUnsentOutput();
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }
    for (int& p : wakePipe_) {
        if (p >= 0)
            ::close(p);
    }
    if (!lockPath_.empty())
        ::unlink(lockPath_.c_str());
}

void PosixPort::DropUnsentOutput() {
    // close() waits for what is still queued for the line to go out, up to the driver's
    // closing_wait (30 s unless set otherwise): a line that does not drain (flow stopped, a
    // stuck adapter, a very slow rate) would hold the UI thread that long. What does drain
    // goes out within a moment, so the last code of a melody still reaches the board; what
    // is still queued then is dropped. (A pty reports nothing queued: its close never waits,
    // and what its other end has not read yet stays readable.)
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + kCloseDrainWait;
    int queued = 0;
    while (::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) {
        if (Clock::now() >= until) {
            ::tcflush(fd_, TCOFLUSH);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void PosixPort::LoseLine(int error, PortStep step) {
    // A hang-up, or a device that is gone under a read, is an unplugged adapter (or a board
    // that closed its end); anything else is a fault of the line itself.
    const bool unplugged = error == 0 || error == EIO || error == ENODEV || error == ENXIO;
    PortError lost;
    lost.problem = unplugged ? PortProblem::HungUp : PortProblem::LineFailed;
    lost.step = step;
    lost.systemError = error;
    if (error != 0)
        lost.systemText = ErrnoText(error);
    QueuedPort::MarkLost(std::move(lost));
}

// The reader lets the device go as soon as the line is lost, whatever the UI thread is
// doing (a melody holds it for seconds): a replugged adapter gets its old name, and so its
// COM number, back only once no descriptor of the old one is left. The number fd_ stays
// taken, by /dev/null, until the port is destroyed, so a racing write fails on that instead
// of reaching whatever file would reuse the number.
void PosixPort::ReleaseDevice() {
    const int placeholder = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (placeholder < 0)
        return; // then the UI thread's Close lets it go
    {
        std::lock_guard lock(fdMutex_);
        ::dup3(placeholder, fd_, O_CLOEXEC);
    }
    ::close(placeholder);
    // The destructor reads lockPath_ only after joining this thread.
    if (!lockPath_.empty()) {
        ::unlink(lockPath_.c_str());
        lockPath_.clear();
    }
}

void PosixPort::ReadLoop() {
    std::uint8_t buffer[4096];
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            LoseLine(errno, PortStep::Wait);
            ReleaseDevice();
            return;
        }
        if (fds[1].revents != 0)
            return; // asked to stop
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                if (!queue_.Push({buffer, static_cast<std::size_t>(n)}))
                    return;
                continue;
            }
            // Nothing read is a hang-up only when the line says so: with another program's
            // settings a read says 0 too, at an end of file in line-by-line input, or with
            // VMIN 0 when that program read the bytes first.
            if (n == 0 && !HungUp(fd_))
                continue;
            if (n == 0) {
                LoseLine(0, PortStep::Read);
                ReleaseDevice();
                return;
            }
            if (errno == EAGAIN || errno == EINTR)
                continue;
            LoseLine(errno, PortStep::Read);
            ReleaseDevice();
            return;
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // Never poll a dead descriptor again: that is what spins a core at 100 %.
            LoseLine(0, PortStep::Read);
            ReleaseDevice();
            return;
        }
    }
}

std::size_t PosixPort::Write(std::string_view bytes) {
    using Clock = std::chrono::steady_clock;
    const auto budget =
        settings_.ioTimeout + settings_.ioTimeout * static_cast<std::int64_t>(bytes.size());
    const auto deadline = Clock::now() + budget;
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (Lost())
            return done;
        ssize_t n = 0;
        int error = 0;
        {
            std::lock_guard lock(fdMutex_);
            n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            error = errno;
        }
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && error == EINTR)
            continue;
        if (n < 0 && error != EAGAIN) {
            LoseLine(error, PortStep::Write);
            return done;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return done;
        pollfd out{fd_, POLLOUT, 0};
        ::poll(&out, 1, static_cast<int>(std::min<std::int64_t>(left.count() + 1, INT_MAX)));
    }
    return done;
}

std::unique_ptr<Port> OpenNativePort(const std::string& device, const LineSettings& settings,
                                     std::function<void()> wake, PortError& error) {
    std::unique_ptr<PosixPort> port = PosixPort::Open(device, settings, std::move(wake), error);
    if (!port)
        FindWhyOpenFailed(error, "");
    return port;
}

} // namespace horavox
