#pragma once

#include "Controls.h"
#include "SerialLink.h"

namespace horavox {

// The click handler of 连接: reads the port and baud boxes, stores them with one stop bit
// and no parity check in the link, and opens it (the result is not looked at; the link
// says on standard error why a port could not be opened).
void ConnectDevice(Controls& window, SerialLink& link);

} // namespace horavox
