#include "program/LinkHealth.h"

#include "program/PortWords.h"

#include <cstdio>
#include <ctime>

namespace horavox {

namespace {

using std::chrono::steady_clock;

long long SecondsBetween(steady_clock::time_point from, steady_clock::time_point to) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
    return s < 0 ? 0 : s;
}

steady_clock::time_point QuietSince(const LinkHealth& health) {
    return health.lastByte ? *health.lastByte : health.since.steady;
}

std::string WithAdvice(const PortError& error) {
    const PortTrouble trouble = TroubleOf(error);
    return trouble.advice.empty() ? trouble.reason : trouble.reason + "。" + trouble.advice;
}

} // namespace

Moment ClockNow() {
    Moment now;
    now.steady = steady_clock::now();
    // Not std::time: under Wine it reads the time zone as well.
    now.wall = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    return now;
}

Moment WithLocalTime(Moment moment) {
    if (!moment.wall)
        return moment;
    LocalTimeOfDay(*moment.wall, moment.hour, moment.minute, moment.second);
    moment.wall.reset();
    return moment;
}

LinkState StateAt(const LinkHealth& health, steady_clock::time_point now) {
    if (health.state == LinkState::Connected && now - QuietSince(health) >= kSilenceLimit)
        return LinkState::Silent;
    return health.state;
}

HealthChange ChangeOf(const LinkHealth& health, steady_clock::time_point now) {
    return {StateAt(health, now),        health.port, health.baud, health.since.steady,
            health.lastByte.has_value(), health.error};
}

bool Dimmed(LinkState state) {
    return state == LinkState::Failed || state == LinkState::Lost || state == LinkState::Silent;
}

std::string DescribeHealth(const LinkHealth& health, steady_clock::time_point now) {
    const std::string com = "COM" + std::to_string(health.port);
    const std::string open = com + " 已连接（" + std::to_string(health.baud) + " 波特），";
    switch (StateAt(health, now)) {
    case LinkState::NotConnected: return "尚未连接：填好端口号和波特率后请按“连接”";
    case LinkState::Connected:
        if (!health.lastByte)
            return open + "还没有收到数据";
        return open + "最近数据 " + std::to_string(SecondsBetween(*health.lastByte, now)) + " 秒前";
    case LinkState::Silent:
        return open + "但已 " + std::to_string(SecondsBetween(QuietSince(health), now)) +
               " 秒没有收到数据：开发板可能没有开机，或波特率不对";
    case LinkState::Failed: return com + " 无法打开：" + WithAdvice(health.error);
    case LinkState::Lost: {
        char at[16];
        std::snprintf(at, sizeof at, "%02d:%02d:%02d", health.since.hour % 100,
                      health.since.minute % 100, health.since.second % 100);
        return com + " 于 " + at + " 断开：" + WithAdvice(health.error);
    }
    }
    return {};
}

} // namespace horavox
