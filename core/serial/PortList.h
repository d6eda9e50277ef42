#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace horavox {

// A serial port that is there now, by the number to type into the port box.
struct PresentPort {
    std::int32_t number = 0; // COMn
    std::string device;      // what COMn opens, e.g. /dev/ttyUSB0
    std::string description; // e.g. the USB adapter's product name; may be empty
    friend bool operator==(const PresentPort&, const PresentPort&) = default;
};

// The ports present, by number. With a port folder (HORAVOX_PORT_DIR) they are its comN
// entries, since only those can be opened then; otherwise the built-in, USB and CDC serial
// devices that the system knows, from `sysRoot`/class/tty ("/sys" normally).
// (POSIX only.)
std::vector<PresentPort> PresentPorts(const std::string& sysRoot, const std::string& portDir);

// The same for this machine, with its port folder (empty for none); on Windows the Ports
// class as Device Manager shows it, with its friendly names, and the SERIALCOMM registry key
// for ports that class lacks (a port folder means nothing there).
std::vector<PresentPort> PresentPorts(const std::string& portDir);

// Sorts ports by their number, as every list shows them.
void SortByNumber(std::vector<PresentPort>& ports);

} // namespace horavox
