#include "serial/PortPath.h"

namespace horavox {

std::string PortDevicePath(std::int32_t portNumber, const std::string& /*portDir*/) {
    // The device namespace reaches COM10 and above too, which a bare "COM10" does not.
    return "\\\\.\\COM" + std::to_string(portNumber);
}

} // namespace horavox
