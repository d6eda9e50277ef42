#include "PortList.h"

#include "PortPath.h"

#include <algorithm>
#include <cstdlib>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
// Only here: on Windows std::filesystem would bring a quarter of the program's size for
// nothing, since COM ports are found in the registry there.
#include <filesystem>
#include <fstream>
#include <system_error>
#endif

namespace horavox {

namespace {

bool ByNumber(const PresentPort& a, const PresentPort& b) {
    return a.number < b.number;
}

} // namespace

#ifndef _WIN32
namespace fs = std::filesystem;

namespace {

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// The COM number PortDevicePath gives a kernel name, or 0 when it gives it none.
std::int32_t NumberOfKernelName(const std::string& name) {
    struct Range {
        const char* prefix;
        std::int32_t first;
    };
    for (const Range& r : {Range{"ttyUSB", 33}, Range{"ttyACM", 65}, Range{"ttyS", 1}}) {
        const std::string prefix = r.prefix;
        if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size())
            continue;
        const std::string digits = name.substr(prefix.size());
        if (!std::all_of(digits.begin(), digits.end(),
                         [](char c) { return c >= '0' && c <= '9'; }) ||
            digits.size() > 2)
            return 0;
        const int index = std::stoi(digits);
        return index < 32 ? r.first + index : 0;
    }
    return 0;
}

// What the system says of a tty: a USB adapter's product name (found a level or two above
// the tty in the device tree), else its driver; empty when the tty has no hardware (a
// built-in port with no UART behind it reports type 0).
bool DescribeTty(const fs::path& sysRoot, const std::string& name, std::string& description) {
    const fs::path tty = sysRoot / "class" / "tty" / name;
    std::error_code ec;
    const fs::path device = fs::canonical(tty / "device", ec);
    if (ec)
        return false;
    if (name.rfind("ttyS", 0) == 0 && FirstLine(tty / "type") == "0")
        return false;
    fs::path at = device;
    for (int up = 0; up < 3 && !at.empty(); ++up, at = at.parent_path()) {
        const std::string product = FirstLine(at / "product");
        if (!product.empty()) {
            description = product;
            return true;
        }
    }
    const fs::path driver = fs::canonical(device / "driver", ec);
    description = ec ? std::string{} : driver.filename().string();
    return true;
}

std::vector<PresentPort> FromPortDir(const std::string& sysRoot, const std::string& dir) {
    std::vector<PresentPort> ports;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 4 || name.rfind("com", 0) != 0 ||
            !std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        if (name.size() > 12)
            continue;
        std::error_code ignored;
        const fs::path target = fs::canonical(entry.path(), ignored);
        if (ignored)
            continue; // a link to a device that is gone
        PresentPort port{static_cast<std::int32_t>(std::stol(name.substr(3))), target.string(), {}};
        if (target.string().rfind("/dev/pts/", 0) == 0)
            port.description = "pseudo-terminal";
        else
            DescribeTty(sysRoot, target.filename().string(), port.description);
        ports.push_back(std::move(port));
    }
    return ports;
}

std::vector<PresentPort> FromSysfs(const std::string& sysRoot) {
    std::vector<PresentPort> ports;
    std::error_code ec;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(sysRoot) / "class" / "tty", ec)) {
        const std::string name = entry.path().filename().string();
        const std::int32_t number = NumberOfKernelName(name);
        std::string description;
        if (number == 0 || !DescribeTty(sysRoot, name, description))
            continue;
        ports.push_back({number, "/dev/" + name, description});
    }
    return ports;
}

} // namespace

std::vector<PresentPort> PresentPorts(const std::string& sysRoot, const char* portDir) {
    std::vector<PresentPort> ports =
        portDir != nullptr && *portDir != '\0' ? FromPortDir(sysRoot, portDir) : FromSysfs(sysRoot);
    std::sort(ports.begin(), ports.end(), ByNumber);
    return ports;
}

std::vector<PresentPort> PresentPorts() {
    // HORAVOX_SYSFS stands in for /sys where the tests give the program a device tree of
    // their own.
    const char* sysRoot = std::getenv("HORAVOX_SYSFS");
    return PresentPorts(sysRoot != nullptr && *sysRoot != '\0' ? sysRoot : "/sys",
                        std::getenv("HORAVOX_PORT_DIR"));
}
#else
std::vector<PresentPort> PresentPorts() {
    // Every serial port Windows knows is a value of this key: the driver's device name,
    // and "COMn" as its data.
    std::vector<PresentPort> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return ports;
    for (DWORD i = 0;; ++i) {
        char name[256];
        BYTE data[256];
        DWORD nameLen = sizeof name, dataLen = sizeof data - 1, type = 0;
        if (RegEnumValueA(key, i, name, &nameLen, nullptr, &type, data, &dataLen) != ERROR_SUCCESS)
            break;
        if (type != REG_SZ)
            continue;
        data[dataLen] = 0;
        const std::string com(reinterpret_cast<const char*>(data));
        if (com.rfind("COM", 0) != 0)
            continue;
        const std::int32_t number = std::atoi(com.c_str() + 3);
        if (number > 0)
            ports.push_back({number, com, std::string(name, nameLen)});
    }
    RegCloseKey(key);
    std::sort(ports.begin(), ports.end(), ByNumber);
    return ports;
}
#endif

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
