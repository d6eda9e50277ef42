#pragma once

#include "board/DeviceClock.h"

#include <cstdint>
#include <optional>

namespace horavox {

constexpr std::int32_t kFirstChimeHour = 6;
constexpr std::int32_t kLastChimeHour = 20;

// The hour the melody is due for on this tick, if it is: the reported minute is 00, the
// reported hour (10 x tens + ones) lies in 6..20 and differs from the hour last chimed.
// Changes nothing: the caller keeps that hour as the last chimed before it plays.
std::optional<std::int32_t> ChimeHour(const DeviceClock& clock, std::int32_t lastChimeHour);

} // namespace horavox
