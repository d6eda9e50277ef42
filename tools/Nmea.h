#pragma once

#include <string>

namespace horavox::board {

// What another device on the port would send: a GPS receiver's position report, one line
// of text, "$GPRMC,HHMMSS.00,A,...*CS\r\n", at the given time of day.
std::string NmeaSentence(int secondOfDay);

} // namespace horavox::board
