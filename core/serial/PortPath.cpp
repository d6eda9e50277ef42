/*
 * Maps COMn to its device, with the port folder taken from HORAVOX_PORT_DIR.
 */
#include "serial/PortPath.h"

#include <cstdlib>

namespace horavox {

std::string PortDevicePath(std::int32_t portNumber) {
    return PortDevicePath(portNumber, std::getenv("HORAVOX_PORT_DIR"));
}

} // namespace horavox
