// The ports present on Linux and other POSIX systems: the port folder's comN entries, or
// the serial devices of the kernel's device tree.
#include "serial/PortList.h"
#include "serial/posix/PortTroublePosix.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace horavox {

namespace fs = std::filesystem;

namespace {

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
    if (name.rfind("ttyS", 0) == 0 && FirstLineOf(tty / "type") == "0")
        return false;
    fs::path at = device;
    for (int up = 0; up < 3 && !at.empty(); ++up, at = at.parent_path()) {
        const std::string product = FirstLineOf(at / "product");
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

std::vector<PresentPort> PresentPorts(const std::string& sysRoot, const std::string& portDir) {
    std::vector<PresentPort> ports =
        !portDir.empty() ? FromPortDir(sysRoot, portDir) : FromSysfs(sysRoot);
    SortByNumber(ports);
    return ports;
}

std::vector<PresentPort> PresentPorts(const std::string& portDir) {
    return PresentPorts("/sys", portDir);
}

} // namespace horavox
