#pragma once

#include "Controls.h"
#include "DeviceClock.h"

#include <cstdint>

namespace horavox {

// What the two status labels show, as last set; empty until the first byte.
struct StatusCaptions {
    Text time;
    Text temperature;
};

// The handler of the link's ByteReceived: stores the byte's digit in the clock, then shows
// the time and the temperature again, after every byte (also one that names no field).
void DecodeStatusByte(DeviceClock& clock, StatusCaptions& shown, Controls& window,
                      std::int32_t value);

// Composes TimeText and TemperatureText and sets each as its label's caption when it
// differs from what the label shows: a caption set again to the same text looks no
// different, but it would repaint the window on every byte the board sends.
void RefreshStatusLabels(const DeviceClock& clock, StatusCaptions& shown, Controls& window);

} // namespace horavox
