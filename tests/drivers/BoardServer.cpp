/*
 * Plays the board for tests. ServeBoard reads newline-ended commands from a control descriptor and
 * writes one answer line for each. Board holds the board's end of the serial line, records every
 * byte sent on it and turns those bytes into note codes through NoteLog. BoardControl is the
 * test's side of the control channel: each request sends one line and waits, up to a deadline, for
 * one answer line. Failures come back as text starting with "error".
 */
#include "BoardServer.h"

#include "BoardClock.h"
#include "NoteLog.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <poll.h>
#include <unistd.h>

namespace horavox::drivers {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds the time left up, so 1.2 ms left gives 2 and poll does not wake before the deadline. The
// result is clamped to 0..INT_MAX because poll takes an int, and a passed deadline gives 0.
int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), INT_MAX));
}

// The board: its end of the line and what it has heard on it.
class Board {
public:
    explicit Board(BoardPlug& plug) : plug_(plug) {}
    ~Board() { CloseLine(); }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Takes the descriptor from the plug's openLine; a negative descriptor means failure, and the
    // reason is left in error.
    bool Open(std::string& error) {
        line_ = plug_.openLine(error);
        return line_ >= 0;
    }

    // Reads what the line has, waiting up to `wait_ms`; a hung-up line is closed, so that it
    // is never polled again.
    void Pump(int waitMs) {
        // With no line open, a wait still sleeps through a poll on no descriptors, so the codes
        // loop waits out its deadline instead of spinning.
        if (line_ < 0) {
            if (waitMs > 0)
                ::poll(nullptr, 0, waitMs);
            return;
        }
        pollfd fd{line_, POLLIN, 0};
        if (::poll(&fd, 1, waitMs) <= 0)
            return;
        std::uint8_t buffer[512];
        const ssize_t n = ::read(line_, buffer, sizeof buffer);
        if (n > 0) {
            const auto now = Clock::now();
            // Every byte goes to heard_ first, whether or not it completes a note. All bytes from
            // one read share one timestamp in the note log.
            heard_.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
            for (ssize_t i = 0; i < n; ++i) {
                if (const auto event = log_.Add(buffer[i], now); event && event->note)
                    codes_.push_back(event->note->code);
            }
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            // A read of 0 is a hang-up. EAGAIN and EINTR leave the line open for the next poll;
            // any other error closes it.
            CloseLine();
        }
    }

    // Answers one command, read as a verb followed by space-separated words, with one line that
    // has no newline.
    std::string Answer(const std::string& command) {
        std::istringstream words(command);
        std::string verb;
        words >> verb;
        std::string error;
        if (verb == "report") {
            std::string time, temperature;
            words >> time >> temperature;
            const auto second = board::ParseTimeOfDay(time);
            const auto tenths = board::ParseTemperature(temperature);
            if (!second || !tenths)
                return "error bad report: " + command;
            const auto bytes = board::StatusBytes(*second, *tenths);
            if (line_ < 0 || !WriteAll(line_, bytes.data(), bytes.size()))
                return "error the line is gone";
            return "ok";
        }
        if (verb == "codes") {
            // Waits until count codes have been heard or ms has passed, then lists every code
            // held, which may be more than count. With ms 0 it answers at once.
            std::size_t count = 0;
            int ms = 0;
            words >> count >> ms;
            const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
            while (codes_.size() < count && Clock::now() < deadline)
                Pump(MillisecondsUntil(deadline));
            std::string answer = "codes " + std::to_string(codes_.size());
            for (const std::int32_t code : codes_)
                answer += " " + std::to_string(code);
            return answer;
        }
        if (verb == "clear") {
            // Bytes already waiting on the line are read before the reset, so they are not counted
            // after the clear.
            while (line_ >= 0 && HasInput())
                Pump(0);
            codes_.clear();
            heard_.clear();
            log_ = board::NoteLog{};
            return "ok";
        }
        if (verb == "heard") {
            while (line_ >= 0 && HasInput())
                Pump(0);
            std::string answer = "heard";
            char hex[4];
            for (const unsigned char c : heard_) {
                // Each byte becomes a space and two lowercase hex digits, so 0x0F adds " 0f". Four
                // chars hold that plus the terminator, and Heard parses the same form back.
                std::snprintf(hex, sizeof hex, " %02x", c);
                answer += hex;
            }
            return answer;
        }
        if (verb == "unplug")
            return plug_.unplug(error) ? "ok" : "error " + error;
        if (verb == "replug") {
            if (!plug_.replug(error))
                return "error " + error;
            // After the replug the old descriptor is closed and a fresh one opened; if the reopen
            // fails, the line stays closed.
            if (plug_.reopenAfterReplug) {
                CloseLine();
                if (!Open(error))
                    return "error " + error;
            }
            return "ok";
        }
        if (verb == "quit")
            return "ok";
        // Other verbs, such as the errors command that RaiseLineErrors sends, go to the plug's
        // answer hook when one is set. A hook that returns nothing falls through to the error.
        if (plug_.answer) {
            if (auto answer = plug_.answer(command))
                return *answer;
        }
        return "error unknown command: " + command;
    }

    int Line() const { return line_; }

private:
    bool HasInput() const {
        pollfd fd{line_, POLLIN, 0};
        return ::poll(&fd, 1, 0) > 0;
    }
    void CloseLine() {
        if (line_ >= 0)
            ::close(line_);
        line_ = -1;
    }

    BoardPlug& plug_;
    int line_ = -1;
    board::NoteLog log_;
    std::vector<std::int32_t> codes_;
    std::string heard_; // every byte received since the last clear
};

} // namespace

// Returns true only after answering quit. It returns false with error set when the line cannot be
// opened, an answer cannot be written, poll fails, or the control side closes or fails.
bool ServeBoard(int control, BoardPlug& plug, std::string& error) {
    Board board(plug);
    if (!board.Open(error))
        return false;
    std::string pending;
    for (;;) {
        // A command runs only once its whole line is buffered. When one read brings several, the
        // continue answers them one after another before polling again.
        const std::size_t end = pending.find('\n');
        if (end != std::string::npos) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            const std::string answer = board.Answer(command) + "\n";
            if (!WriteAll(control, answer.data(), answer.size())) {
                error = "cannot answer: " + std::string(std::strerror(errno));
                return false;
            }
            if (command == "quit")
                return true;
            continue;
        }
        // Between commands the line is read too, so that nothing the program sends waits
        // in the kernel longer than it would on a real board.
        pollfd fds[2] = {{control, POLLIN, 0}, {board.Line(), POLLIN, 0}};
        // Waits with no timeout; the line is watched only while it is open, since poll looks at
        // just the first count entries.
        if (::poll(fds, board.Line() >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            error = "poll: " + std::string(std::strerror(errno));
            return false;
        }
        // Any event on the line, hang-up included, goes to Pump, whose read then sees the end and
        // closes the line.
        if (board.Line() >= 0 && fds[1].revents != 0)
            board.Pump(0);
        if (fds[0].revents != 0) {
            char buffer[256];
            const ssize_t n = ::read(control, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = n == 0 ? "the test program went away"
                               : "reading commands: " + std::string(std::strerror(errno));
                return false;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
        }
    }
}

BoardControl::~BoardControl() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Sends the command, then returns the first complete line in buffer_, reading more until the
// deadline. Bytes after that line stay in buffer_ for the next Ask.
std::string BoardControl::Ask(const std::string& command, std::chrono::milliseconds timeout) {
    const std::string line = command + "\n";
    if (!WriteAll(fd_, line.data(), line.size()))
        return "error cannot send '" + command + "': " + std::strerror(errno);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const std::size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string answer = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return answer;
        }
        pollfd fd{fd_, POLLIN, 0};
        // The time left is recomputed on each pass, so all the reads together stay within timeout.
        const int ready = ::poll(&fd, 1, MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return "error no answer to '" + command + "'";
        char buffer[256];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return "error the board went away during '" + command + "'";
        buffer_.append(buffer, static_cast<std::size_t>(n));
    }
}

// Only an exact ok counts; any other answer goes into error, behind the command that drew it.
bool BoardControl::AskOk(const std::string& command, std::chrono::milliseconds timeout,
                         std::string& error) {
    const std::string answer = Ask(command, timeout);
    if (answer == "ok")
        return true;
    error = command + ": " + answer;
    return false;
}

bool BoardControl::Report(const std::string& time, const std::string& temperature,
                          std::string& error) {
    return AskOk("report " + time + " " + temperature, std::chrono::seconds(10), error);
}

bool BoardControl::Clear(std::string& error) {
    return AskOk("clear", std::chrono::seconds(10), error);
}

bool BoardControl::Unplug(std::string& error) {
    return AskOk("unplug", std::chrono::seconds(20), error);
}

bool BoardControl::Replug(std::string& error) {
    return AskOk("replug", std::chrono::seconds(20), error);
}

bool BoardControl::RaiseLineErrors(int frame, int parity, int overrun, std::string& error) {
    return AskOk("errors " + std::to_string(frame) + " " + std::to_string(parity) + " " +
                     std::to_string(overrun),
                 std::chrono::seconds(10), error);
}

// The answer must start with heard (rfind at 0 is a prefix test). The hex words after it are
// turned back into the bytes the board received.
std::optional<std::string> BoardControl::Heard(std::chrono::milliseconds timeout) {
    const std::string answer = Ask("heard", timeout);
    if (answer.rfind("heard", 0) != 0)
        return std::nullopt;
    std::string bytes;
    std::istringstream words(answer.substr(5));
    for (std::string hex; words >> hex;)
        bytes.push_back(static_cast<char>(std::stoi(hex, nullptr, 16)));
    return bytes;
}

std::vector<std::int32_t> BoardControl::Codes(std::size_t count,
                                              std::chrono::milliseconds timeout) {
    // The board may itself wait the full timeout, so the answer is awaited 10 s longer. A
    // malformed answer gives an empty list, and at most n codes are taken.
    const std::string answer =
        Ask("codes " + std::to_string(count) + " " + std::to_string(timeout.count()),
            timeout + std::chrono::seconds(10));
    std::istringstream words(answer);
    std::string verb;
    std::size_t n = 0;
    std::vector<std::int32_t> codes;
    if (!(words >> verb >> n) || verb != "codes")
        return codes;
    for (std::int32_t code = 0; codes.size() < n && words >> code;)
        codes.push_back(code);
    return codes;
}

// Loops over partial writes, so a write that takes 4 of 10 bytes is followed by one for the other
// 6. EINTR retries, and a zero or failed write returns false.
bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Flushes so that a failed write shows in the stream state before it is checked.
bool WriteFile(const std::string& path, const std::string& value, std::string& error) {
    std::ofstream out(path);
    out << value << '\n';
    out.flush();
    if (!out)
        error = "cannot write '" + value + "' to " + path;
    return static_cast<bool>(out);
}

} // namespace horavox::drivers
