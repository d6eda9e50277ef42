/*
 * Breaks a wall-clock time into the local hour, minute and second of the day.
 */
#include "program/LinkHealth.h"

#include <ctime>

namespace horavox {

void LocalTimeOfDay(std::time_t wall, int& hour, int& minute, int& second) {
    std::tm local{};
    localtime_r(&wall, &local);
    hour = local.tm_hour;
    minute = local.tm_min;
    second = local.tm_sec;
}

} // namespace horavox
