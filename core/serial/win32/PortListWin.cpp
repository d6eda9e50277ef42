// The ports present on Windows: the serial ports the registry lists.
#include "serial/PortList.h"

#include <cstdlib>

#include <windows.h>

namespace horavox {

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
    SortByNumber(ports);
    return ports;
}

} // namespace horavox
