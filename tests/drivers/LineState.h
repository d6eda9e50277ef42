#pragma once

#include <cstdint>
#include <string>

namespace horavox::drivers {

// What a serial device is set to right now, as the driver reports it.
struct LineState {
    std::uint32_t inputSpeed = 0;
    std::uint32_t outputSpeed = 0;
    bool eightBits = false;
    bool parity = false;
    bool twoStopBits = false;
    bool hardwareFlow = false;
    bool receiverOn = false;
};

// Reads the settings through a second descriptor of `device` (termios2, so that any rate is
// shown as it is); false, with the reason in `error`, when it cannot.
bool ReadLineState(const std::string& device, LineState& state, std::string& error);

} // namespace horavox::drivers
