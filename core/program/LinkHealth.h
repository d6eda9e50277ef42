#pragma once

#include "serial/Port.h"
#include "serial/PortError.h"
#include "serial/PortList.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace horavox {

// How the link to the board is doing, one state for every front-end: the program keeps it,
// the window only draws it (grey captions and one sentence).
enum class LinkState {
    NotConnected, // 连接 not pressed yet
    Connected,    // open, and bytes come (or it opened less than kSilenceLimit ago)
    Silent,       // open, but no byte for kSilenceLimit: the board is off or the line is dead
    Garbled,      // open, bytes come, but they do not look like the board's reports: a wrong
                  // baud rate, or another device on the port (program/CodeWatch.h)
    Failed,       // the last 连接 could not open the port
    Lost,         // the line went away (cable pulled, adapter gone)
};

// The board reports every second; this long without a byte is no pause.
inline constexpr std::chrono::seconds kSilenceLimit{90};

// A reading of the computer's clock: the steady time for "how long ago", the local time of
// day for "when".
struct Moment {
    std::chrono::steady_clock::time_point steady;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // Set when the local time of day above is still to be read from this wall-clock time.
    std::optional<std::time_t> wall;
};

// This computer's clock, now. Read on every tick, so it leaves the local time of day to
// WithLocalTime: finding it reads the time zone, which under Wine is a file check and a
// conversion each time (about 0.06 % of a core at ten ticks a second).
Moment ClockNow();

// `moment` with its local time of day filled in from its wall-clock time, if it has one.
Moment WithLocalTime(Moment moment);

// The local time of day of a wall-clock time (program/posix/, program/win32/).
void LocalTimeOfDay(std::time_t wall, int& hour, int& minute, int& second);

struct LinkHealth {
    LinkState state = LinkState::NotConnected; // as last set; Silent is found by StateAt
    std::int32_t port = 0;                     // COMn of the last 连接
    std::int32_t baud = 0;
    Moment since; // when it opened, failed or was lost
    std::optional<std::chrono::steady_clock::time_point> lastByte;
    PortError error; // why it failed or was lost
    // Garbled: what showed it (kept up to date while it lasts), and the other ports there
    // were when it began.
    struct Evidence {
        int seen = 0;      // of the last `seen` bytes
        int strangers = 0; // these were none of the board's codes
        LineErrors errors; // and the driver saw these
    } evidence;
    std::vector<PresentPort> elsewhere;
};

// The state at `now`: an open link with no byte for kSilenceLimit is silent (garbled or not).
LinkState StateAt(const LinkHealth& health, std::chrono::steady_clock::time_point now);

// What makes the link's health news to the window: everything but the passing of time
// within a state (the age of the last byte, the length of a silence).
struct HealthChange {
    LinkState state = LinkState::NotConnected;
    std::int32_t port = 0;
    std::int32_t baud = 0;
    std::chrono::steady_clock::time_point since;
    bool anyByte = false; // "还没有收到数据" turns into "最近数据 …"
    PortError error;
    friend bool operator==(const HealthChange&, const HealthChange&) = default;
};

HealthChange ChangeOf(const LinkHealth& health, std::chrono::steady_clock::time_point now);

// Whether the status labels are drawn greyed: failed, lost or silent.
bool Dimmed(LinkState state);

// The state in one Chinese sentence (UTF-8: our words, numbers and the system's names, none
// of them typed by the user), e.g. "COM19 已连接（9600 波特），最近数据 1 秒前" or
// "COM19 于 14:02:11 断开：设备已拔出。插回后请按“连接”".
std::string DescribeHealth(const LinkHealth& health, std::chrono::steady_clock::time_point now);

// The line on standard error when the bytes stop looking like the board's.
std::string GarbledLine(const LinkHealth& health, const std::string& device);

} // namespace horavox
