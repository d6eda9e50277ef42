#pragma once

#include "Controls.h"
#include "DeviceClock.h"
#include "Melody.h"

#include <cstdint>

namespace horavox {

class SerialLink;

constexpr std::int32_t kFirstChimeHour = 6;
constexpr std::int32_t kLastChimeHour = 20;

// Decides on one tick whether the melody is due: the reported minute is 00, the reported
// hour (10 x tens + ones) lies in 6..20 and differs from the hour last chimed. When it is
// due, `lastChimeHour` is updated here, before the caller starts playing.
bool ChimeDue(const DeviceClock& clock, std::int32_t& lastChimeHour);

// The tick handler of 时钟1: first delivers the bytes the link has queued (so the check
// never sees a clock older than what the board already sent), then plays the melody
// when it is due. A tick that finds more than one slice queued leaves the check to a later
// tick.
void CheckHourlyChime(SerialLink& link, const DeviceClock& clock, std::int32_t& lastChimeHour,
                      Controls& window, const Pause& pause);

} // namespace horavox
