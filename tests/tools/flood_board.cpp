// A board that floods the line, for the Windows window's flood test (tests/win32).
//
//   flood_board DIR PORT [RATE]
//
// Publishes a pseudo-terminal as DIR/comPORT (Wine's dosdevices: the program opens it as
// COMPORT) and sends RATE bytes a second (default 300000): status reports counting through
// the minutes of the day at 25.0 degrees for about three seconds, then the report 12:34 at
// 12.3 degrees, then reports counting on from 12:35 at 12.3 degrees, until SIGTERM or
// SIGINT. 12.3 shows only once every byte before the 12:34 report has been delivered, in
// order. Prints "flooding" when the first bytes went out, and "last report after N bytes
// in S s (R kB/s)" after the 12:34 one: a line that takes the bytes more slowly than RATE
// holds the writes, and the time lost is not made up.

#include "PtyBoard.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t stop = 0;

// One byte a digit: the field in the high nibble, the digit in the low one.
std::string Report(int hour, int minute, int tenths) {
    const int digits[] = {tenths / 100, tenths / 10 % 10, tenths % 10, hour / 10,
                          hour % 10,    minute / 10,      minute % 10};
    std::string out;
    for (int field = 0; field < 7; ++field)
        out.push_back(static_cast<char>(field << 4 | digits[field]));
    return out;
}

std::string Day(int firstMinute, int tenths) {
    std::string out;
    for (int m = firstMinute; m < firstMinute + 1440; ++m)
        out += Report(m / 60 % 24, m % 60, tenths);
    return out;
}

// Sends at `rate` bytes a second in 4 KiB pieces; a line that holds the writes loses that
// time instead of catching up with a burst.
class Pacer {
public:
    Pacer(horavox::PtyBoard& board, double rate) : board_(board), rate_(rate) {}
    bool Send(std::string_view data) {
        for (std::size_t at = 0; at < data.size() && !stop; at += 4096) {
            const std::string_view piece = data.substr(at, 4096);
            if (board_.SendWithin(piece, std::chrono::seconds(1)) != piece.size())
                return false;
            if (total_ == 0) {
                first_ = start_ = Clock::now();
                std::puts("flooding");
                std::fflush(stdout);
            }
            sent_ += piece.size();
            total_ += piece.size();
            const auto due =
                start_ + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(static_cast<double>(sent_) / rate_));
            if (due > Clock::now())
                std::this_thread::sleep_until(due);
            else if (Clock::now() - due > std::chrono::milliseconds(100))
                start_ = Clock::now(), sent_ = 0;
        }
        return !stop;
    }
    std::size_t Total() const { return total_; }
    double Seconds() const { return std::chrono::duration<double>(Clock::now() - first_).count(); }

private:
    horavox::PtyBoard& board_;
    double rate_;
    Clock::time_point start_{}, first_{};
    std::size_t sent_ = 0, total_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: flood_board DIR PORT [RATE]\n");
        return 2;
    }
    const double rate = argc > 3 ? std::atof(argv[3]) : 300000.0;
    std::signal(SIGTERM, [](int) { stop = 1; });
    std::signal(SIGINT, [](int) { stop = 1; });
    horavox::PtyBoard board(argv[1], std::atoi(argv[2]));

    const std::string day = Day(0, 250);
    std::string counting;
    while (static_cast<double>(counting.size()) < 3 * rate)
        counting += day;
    const std::string after = Day(12 * 60 + 35, 123);
    Pacer pacer(board, rate);
    if (pacer.Send(counting) && pacer.Send(Report(12, 34, 123))) {
        std::printf("last report after %zu bytes in %.1f s (%.0f kB/s)\n", pacer.Total(),
                    pacer.Seconds(), static_cast<double>(pacer.Total()) / pacer.Seconds() / 1000);
        std::fflush(stdout);
        while (pacer.Send(after)) {
        }
    }
    // PtyBoard removes what it published when it goes.
    return 0;
}
