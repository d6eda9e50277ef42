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

std::string PresentPortsInChinese(const std::vector<PresentPort>& ports) {
    if (ports.empty())
        return "现在没有任何串口";
    std::string text = "现有端口：";
    for (const PresentPort& port : ports) {
        if (&port != &ports.front())
            text += "、";
        const std::string com = "COM" + std::to_string(port.number);
        if (port.description.find("(" + com + ")") != std::string::npos) {
            text += port.description;
            continue;
        }
        text += com;
        if (port.device != com || !port.description.empty()) {
            text += "（";
            if (port.device != com)
                text += port.device + (port.description.empty() ? "" : "，");
            text += port.description + "）";
        }
    }
    return text;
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
