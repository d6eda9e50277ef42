#include "serial/PortList.h"

#include <algorithm>

namespace horavox {

void SortByNumber(std::vector<PresentPort>& ports) {
    std::sort(ports.begin(), ports.end(),
              [](const PresentPort& a, const PresentPort& b) { return a.number < b.number; });
}

std::string PresentPortsInOneLine(const std::vector<PresentPort>& ports) {
    if (ports.empty())
        return "no serial port is present";
    std::string line = "ports present:";
    for (const PresentPort& port : ports) {
        line += (&port == &ports.front() ? " COM" : ", COM") + std::to_string(port.number) + " (" +
                port.device;
        if (!port.description.empty())
            line += ", " + port.description;
        line += ")";
    }
    return line;
}

std::string PresentPortsText(const std::vector<PresentPort>& ports) {
    if (ports.empty())
        return "no serial port found";
    std::string text;
    for (const PresentPort& port : ports) {
        if (!text.empty())
            text += '\n';
        text += std::to_string(port.number) + "  " + port.device;
        if (!port.description.empty())
            text += "  " + port.description;
    }
    return text;
}

} // namespace horavox
