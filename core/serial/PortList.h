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
std::vector<PresentPort> PresentPorts(const std::string& sysRoot, const char* portDir);

// The same for this machine: HORAVOX_PORT_DIR from the environment and the system's own
// device tree (Windows: the Ports class as Device Manager shows it, with its friendly names,
// and the SERIALCOMM registry key for ports that class lacks).
std::vector<PresentPort> PresentPorts();

// Sorts ports by their number, as every list shows them.
void SortByNumber(std::vector<PresentPort>& ports);

// For a diagnostic line: "ports present: COM19 (/dev/pts/3, pseudo-terminal), COM33 (...)".
std::string PresentPortsInOneLine(const std::vector<PresentPort>& ports);

// For the window's reason when a number leads nowhere, in Chinese (UTF-8):
// "现有端口：COM19（/dev/pts/3，pseudo-terminal）、USB-SERIAL CH340 (COM5)"; a description
// that names its port already (Device Manager's names do) stands alone.
std::string PresentPortsInChinese(const std::vector<PresentPort>& ports);

// One line a port, "33  /dev/ttyUSB0  FT232R USB UART"; "no serial port found" when none.
std::string PresentPortsText(const std::vector<PresentPort>& ports);

} // namespace horavox
