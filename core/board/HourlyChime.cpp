/*
 * Finds the hour a chime is due for from the reported clock digits, and leaves recording that hour
 * to the caller.
 */
#include "board/HourlyChime.h"

namespace horavox {

std::optional<std::int32_t> ChimeHour(const DeviceClock& clock, std::int32_t lastChimeHour) {
    if (clock.minuteTens != 0 || clock.minuteOnes != 0)
        return std::nullopt;
    // Digits 1 and 7 give 17. A low nibble above 9 can push the sum past 20, and the range check
    // then rejects it.
    const std::int32_t hour = 10 * clock.hourTens + clock.hourOnes;
    if (hour > kLastChimeHour || hour < kFirstChimeHour)
        return std::nullopt;
    if (hour == lastChimeHour)
        return std::nullopt;
    return hour;
}

} // namespace horavox
