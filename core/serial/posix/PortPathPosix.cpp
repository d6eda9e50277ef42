/*
 * Turns a COM number into a device path: the port folder's comN entry when a folder is given,
 * otherwise a kernel tty name chosen by number range.
 */
#include "serial/PortPath.h"

namespace horavox {

std::string PortDevicePath(std::int32_t portNumber, const std::string& portDir) {
    if (!portDir.empty()) {
        std::string dir = portDir;
        if (dir.back() != '/')
            dir.push_back('/');
        return dir + "com" + std::to_string(portNumber);
    }
    struct Range {
        std::int32_t first;
        const char* prefix;
    };
    // Each range covers 32 numbers, so 33 gives /dev/ttyUSB0 and 70 gives /dev/ttyACM5; anything
    // outside 1 to 96 returns empty.
    static constexpr Range ranges[] = {{1, "/dev/ttyS"}, {33, "/dev/ttyUSB"}, {65, "/dev/ttyACM"}};
    for (const Range& r : ranges) {
        if (portNumber >= r.first && portNumber < r.first + 32)
            return r.prefix + std::to_string(portNumber - r.first);
    }
    return {};
}

} // namespace horavox
