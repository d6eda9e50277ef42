#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace horavox::board {

// A character as a UART receiver takes it off the line.
struct UartFrame {
    std::uint8_t byte = 0;
    bool framingError = false; // its stop bit was sampled low
    friend bool operator==(const UartFrame&, const UartFrame&) = default;
};

// What a receiver set to `receiveBaud` decodes from `bytes` sent back to back at `sendBaud`,
// both 8N1, on a line idle (high) before and after. The receiver waits for the line to go
// low (a start bit), checks it is still low half a bit later, samples the eight data bits
// and the stop bit in their middles, and then looks for the next start bit at once: after a
// stop bit sampled low (a framing error) a line that stays low starts the next character
// right there, so a long low reads as 0x00 characters with framing errors. A level change
// at the very instant of a sample counts as already made.
std::vector<UartFrame> ReceiveAtBaud(std::span<const std::uint8_t> bytes, int sendBaud,
                                     int receiveBaud);

} // namespace horavox::board
