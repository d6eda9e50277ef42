#pragma once

#include "text/Text.h"

#include <cstdint>

namespace horavox {

// The last digit the board reported for each field of its clock and thermometer.
// A field holds whatever low nibble arrived (0..15) and is never cleared.
struct DeviceClock {
    std::int32_t tempTens = 0;
    std::int32_t tempOnes = 0;
    std::int32_t tempTenths = 0;
    std::int32_t hourTens = 0;
    std::int32_t hourOnes = 0;
    std::int32_t minuteTens = 0;
    std::int32_t minuteOnes = 0;

    friend bool operator==(const DeviceClock&, const DeviceClock&) = default;
};

// Whether a byte is one the board sends: a field 0..6 in the high nibble and a decimal digit
// in the low one, 70 codes in all. Anything else on the line is not the board's.
constexpr bool IsBoardCode(std::uint8_t byte) {
    return (byte >> 4) <= 6 && (byte & 0x0F) <= 9;
}

// Stores the digit of one status byte (high nibble: field 0..6, low nibble: digit).
// Selectors 7..15 name no field and change nothing.
void StoreStatusByte(DeviceClock& clock, std::int32_t value);

// "HH:MM" from the four time digits, each printed with IntToText (so 10..15 take two characters).
Text TimeText(const DeviceClock& clock);
// "TT.T℃" in code page 936 (the sign is the two bytes A1 E6).
Text TemperatureText(const DeviceClock& clock);

} // namespace horavox
