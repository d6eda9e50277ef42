#include "HourlyChime.h"

#include "SerialLink.h"

namespace horavox {

bool ChimeDue(const DeviceClock& clock, std::int32_t& lastChimeHour) {
    if (clock.minuteTens != 0 || clock.minuteOnes != 0)
        return false;
    const std::int32_t hour = 10 * clock.hourTens + clock.hourOnes;
    if (hour > kLastChimeHour || hour < kFirstChimeHour)
        return false;
    if (hour == lastChimeHour)
        return false;
    lastChimeHour = hour;
    return true;
}

void CheckHourlyChime(SerialLink& link, const DeviceClock& clock, std::int32_t& lastChimeHour,
                      Controls& window, const Pause& pause) {
    // With a backlog still queued, the clock is older than what the board has sent: this
    // tick passes, as a tick missed while the UI thread was busy, and a later one checks
    // once the slices have caught up.
    if (!link.DeliverPending())
        return;
    if (ChimeDue(clock, lastChimeHour))
        PlayMelody(window, link, pause);
}

} // namespace horavox
