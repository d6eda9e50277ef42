/*
 * Turns the kept LinkHealth into what the user sees. StateAt gives the state at a moment, and an
 * open link turns Silent after kSilenceLimit without bytes. Dimmed says whether the labels are
 * greyed, ChangeOf gives the key the window compares to know when to redraw, and DescribeHealth
 * gives one Chinese sentence per state; English lines are built for standard error. Clock readings
 * take two steps: ClockNow records the wall time cheaply, and WithLocalTime fills in the time of
 * day only for a moment kept for display.
 */
#include "program/LinkHealth.h"

#include "program/PortWords.h"

#include <cstdio>
#include <ctime>

namespace horavox {

namespace {

using std::chrono::steady_clock;

long long SecondsBetween(steady_clock::time_point from, steady_clock::time_point to) {
    // Clamps at zero, so a time point later than `now` prints as 0 seconds rather than a negative
    // age.
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
    return s < 0 ? 0 : s;
}

steady_clock::time_point QuietSince(const LinkHealth& health) {
    // Before any byte has arrived, the silence counts from when the link opened.
    return health.lastByte ? *health.lastByte : health.since.steady;
}

std::string WithAdvice(const PortError& error) {
    const PortTrouble trouble = TroubleOf(error);
    // The advice follows the reason after a full stop; when there is no advice, the reason stands
    // alone.
    return trouble.advice.empty() ? trouble.reason : trouble.reason + "。" + trouble.advice;
}

std::string JoinedBy(const std::vector<std::string>& parts, const std::string& glue) {
    std::string text;
    // The glue is skipped while the text is still empty, so it appears only between parts.
    for (const std::string& part : parts)
        text += (text.empty() ? "" : glue) + part;
    return text;
}

// The evidence in the window's words, "最近 64 字节中 40 个不是闹钟的代码，12 个帧错误", or in
// standard error's, "40 of the last 64 bytes are none of its codes, 12 framing errors".
std::string EvidenceText(const LinkHealth::Evidence& e, bool chinese) {
    std::vector<std::string> parts;
    const std::string seen = std::to_string(e.seen);
    const std::string strangers = std::to_string(e.strangers);
    // Stranger bytes are mentioned only when there are some, so a line with only driver errors
    // lists just those.
    if (e.strangers > 0)
        parts.push_back(chinese
                            ? "最近 " + seen + " 字节中 " + strangers + " 个不是闹钟的代码"
                            : strangers + " of the last " + seen + " bytes are none of its codes");
    const struct {
        std::uint32_t count;
        const char* chinese;
        const char* english;
    } errors[] = {{e.errors.framing, " 个帧错误", " framing error"},
                  {e.errors.parity, " 个校验错误", " parity error"},
                  {e.errors.overrun, " 次溢出", " overrun"}};
    for (const auto& error : errors) {
        if (error.count == 0)
            continue;
        parts.push_back(std::to_string(error.count) + (chinese ? error.chinese : error.english) +
                        (!chinese && error.count > 1 ? "s" : ""));
    }
    return JoinedBy(parts, chinese ? "，" : ", ");
}

// The board talks at this rate; a line set to another one garbles what it sends.
constexpr std::int32_t kBoardBaud = 9600;

// The window's sentence for Garbled puts the evidence in brackets, then gives the likely cause
// depending on the baud rate.
std::string DescribeGarbled(const LinkHealth& health, const std::string& com) {
    std::string text =
        com + " 收到的数据不像闹钟发出的（" + EvidenceText(health.evidence, true) + "）。";
    // A rate other than 9600 is suspected first; at 9600, only a different device on the port is
    // left to suspect.
    if (health.baud != kBoardBaud)
        text += "波特率 " + std::to_string(health.baud) + " 可能不对，闹钟用 " +
                std::to_string(kBoardBaud) + "；或者 " + com + " 上不是闹钟";
    else
        text += "波特率已是闹钟用的 " + std::to_string(kBoardBaud) + "，" + com + " 上可能不是闹钟";
    // Nothing wrong with the line itself: the board may well be on another port.
    if (!health.evidence.errors.Any())
        text += health.elsewhere.empty() ? "。没有其他串口"
                                         : "。其他端口：" + PortsInChinese(health.elsewhere);
    return text;
}

// What the other program left on the line: "19200 波特、按行输入、回显".
std::string ChangeText(const LineChange& change, bool chinese) {
    std::vector<std::string> parts;
    // A baud of 0 leaves the rate out of the list; each flag that is set adds its word.
    if (change.baud != 0)
        parts.push_back(std::to_string(change.baud) + (chinese ? " 波特" : " baud"));
    const struct {
        bool on;
        const char* chinese;
        const char* english;
    } changes[] = {{change.cooked, "按行输入", "line-by-line input"},
                   {change.echo, "回显", "echo"},
                   {change.parity, "校验", "parity"},
                   {change.flowControl, "流控", "flow control"},
                   {change.otherwise, "其他设置", "other settings"}};
    for (const auto& c : changes) {
        if (c.on)
            parts.push_back(chinese ? c.chinese : c.english);
    }
    return JoinedBy(parts, chinese ? "、" : ", ");
}

bool BrlttyAmong(const std::vector<PortHolder>& holders) {
    for (const PortHolder& h : holders) {
        // Matches the process name exactly, so a holder with no known name never matches.
        if (h.name == "brltty")
            return true;
    }
    return false;
}

// The window's sentence for settings another program changed: who changed them, what changed,
// whether they were put back, and what to do.
std::string DescribeOverridden(const LinkHealth& health, const std::string& com) {
    const LineChange& change = health.change;
    const std::string who = HoldersText(change.holders, true);
    std::string text = com + " 的设置被其他程序改动过（" + (who.empty() ? "" : who + "：") +
                       ChangeText(change, true) + "），";
    // When the settings could not be restored, the only advice is to close the other program and
    // reconnect. The brltty and holder advice below applies only after a restore.
    if (!change.restored)
        return text + "而且改不回来。请关闭那个程序，再按“连接”";
    text += "Horavox 已改回 " + std::to_string(health.baud) + " 波特。";
    // brltty probes the serial ports its configuration names for a braille display.
    if (BrlttyAmong(change.holders))
        return text + "盲文显示服务 brltty 在把这个端口当作盲文显示器探测：不必卸载 brltty，在 "
                      "/etc/brltty.conf 中删去指向这个端口的 braille-device 一行（或者 sudo "
                      "systemctl stop brltty），它就不会再改动";
    // No holder was found, so the user has to find the program themselves.
    if (change.holders.empty())
        return text + "请找出并关闭打开这个端口的程序，免得它再次改动";
    // The wording is singular or plural depending on the number of holders.
    return text + (change.holders.size() == 1 ? "请关闭它" : "请关闭这些程序") + "，免得再次改动";
}

} // namespace

// The standard-error counterpart of DescribeOverridden, without its brltty advice.
std::string OverriddenLine(const LinkHealth& health, const std::string& device) {
    const LineChange& change = health.change;
    const std::string who = HoldersText(change.holders, false);
    return "horavox: COM" + std::to_string(health.port) + " (" + device +
           "): another program changed the line's settings (" + (who.empty() ? "" : who + ": ") +
           ChangeText(change, false) + "); " +
           (change.restored ? "put back to " + std::to_string(health.baud) + " baud"
                            : "they could not be put back; press 连接 to open it again");
}

// The English twin of DescribeGarbled for standard error; `device` is the system's name for the
// port, shown next to COMn.
std::string GarbledLine(const LinkHealth& health, const std::string& device) {
    const std::string com = "COM" + std::to_string(health.port);
    std::string line = "horavox: " + com + " (" + device +
                       "): what arrives does not look like the board's reports (" +
                       EvidenceText(health.evidence, false) + "); ";
    if (health.baud != kBoardBaud)
        line += "baud rate " + std::to_string(health.baud) + " may be wrong (the board uses " +
                std::to_string(kBoardBaud) + "), or " + com + " is not the board";
    else
        line += "the baud rate is the board's " + std::to_string(kBoardBaud) + ", so " + com +
                " may not be the board";
    if (!health.evidence.errors.Any())
        line += health.elsewhere.empty() ? "; no other serial port is present"
                                         : "; other " + PresentPortsInOneLine(health.elsewhere);
    return line;
}

Moment ClockNow() {
    Moment now;
    now.steady = steady_clock::now();
    // Not std::time: under Wine it reads the time zone as well.
    now.wall = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    return now;
}

Moment WithLocalTime(Moment moment) {
    // A moment with no wall time, including one already converted, comes back unchanged, so a
    // second call does no second conversion.
    if (!moment.wall)
        return moment;
    LocalTimeOfDay(*moment.wall, moment.hour, moment.minute, moment.second);
    // Clearing the wall time marks the time of day above as filled in.
    moment.wall.reset();
    return moment;
}

LinkState StateAt(const LinkHealth& health, steady_clock::time_point now) {
    // Only the three open states can turn silent; the others are returned as they were kept.
    const bool open = health.state == LinkState::Connected || health.state == LinkState::Garbled ||
                      health.state == LinkState::Overridden;
    // With the last byte at 10 s and `now` at 100 s, the gap is 90 s; that reaches kSilenceLimit,
    // so the link reads Silent.
    if (open && now - QuietSince(health) >= kSilenceLimit)
        return LinkState::Silent;
    return health.state;
}

HealthChange ChangeOf(const LinkHealth& health, steady_clock::time_point now) {
    // The state is taken at `now`, so crossing into silence counts as a change, while the growing
    // age of the last byte does not; only whether any byte came is kept.
    return {StateAt(health, now),        health.port, health.baud, health.since.steady,
            health.lastByte.has_value(), health.error};
}

bool Dimmed(LinkState state) {
    // Of the states handled here, only Connected and NotConnected are drawn in the usual colour.
    return state == LinkState::Failed || state == LinkState::Lost || state == LinkState::Silent ||
           state == LinkState::Garbled || state == LinkState::Overridden;
}

std::string DescribeHealth(const LinkHealth& health, steady_clock::time_point now) {
    const std::string com = "COM" + std::to_string(health.port);
    const std::string open = com + " 已连接（" + std::to_string(health.baud) + " 波特），";
    // Because the state is taken at `now`, an open link past kSilenceLimit is described as silent
    // whatever its kept state.
    switch (StateAt(health, now)) {
    case LinkState::NotConnected: return "尚未连接：填好端口号和波特率后请按“连接”";
    case LinkState::Connected:
        if (!health.lastByte)
            return open + "还没有收到数据";
        return open + "最近数据 " + std::to_string(SecondsBetween(*health.lastByte, now)) + " 秒前";
    case LinkState::Silent:
        return open + "但已 " + std::to_string(SecondsBetween(QuietSince(health), now)) +
               " 秒没有收到数据：开发板可能没有开机，或波特率不对";
    case LinkState::Garbled: return DescribeGarbled(health, com);
    case LinkState::Overridden: return DescribeOverridden(health, com);
    case LinkState::Failed: return com + " 无法打开：" + WithAdvice(health.error);
    case LinkState::Lost: {
        char at[16];
        // The % 100 keeps each field to at most two digits, so the text fits the 16 bytes of `at`.
        // The fields come from `since` and read 00:00:00 unless WithLocalTime filled them in.
        std::snprintf(at, sizeof at, "%02d:%02d:%02d", health.since.hour % 100,
                      health.since.minute % 100, health.since.second % 100);
        return com + " 于 " + at + " 断开：" + WithAdvice(health.error);
    }
    }
    // Reached only for a state value outside the cases above.
    return {};
}

} // namespace horavox
