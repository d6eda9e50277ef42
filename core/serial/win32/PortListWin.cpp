// The ports present on Windows: the Ports class as Device Manager shows it (SetupAPI, with
// the friendly names), and the serial ports of the registry that the class lacks.
#include "serial/PortList.h"
#include "serial/win32/LibraryFunction.h"

#include <cstdlib>

#include <windows.h>

#include <setupapi.h>

namespace horavox {

namespace {

std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size - 1));
    return out;
}

// "COM5" as a number, 0 for anything else.
std::int32_t ComNumber(const std::wstring& name) {
    if (name.size() < 4 || name.compare(0, 3, L"COM") != 0)
        return 0;
    return static_cast<std::int32_t>(std::wcstol(name.c_str() + 3, nullptr, 10));
}

// The Ports class (Device Manager's "Ports (COM & LPT)"): each present device's friendly
// name, e.g. "USB-SERIAL CH340 (COM5)", and its PortName. SetupAPI is loaded only here, when
// a list is asked for, so that it costs the program's start nothing.
std::vector<PresentPort> FromPortsClass() {
    std::vector<PresentPort> ports;
    HMODULE setupapi = LoadLibraryExW(L"setupapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!setupapi)
        return ports;
    using GetClassDevs = HDEVINFO(WINAPI*)(const GUID*, PCWSTR, HWND, DWORD);
    using EnumDevice = BOOL(WINAPI*)(HDEVINFO, DWORD, PSP_DEVINFO_DATA);
    using GetProperty =
        BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, PDWORD, PBYTE, DWORD, PDWORD);
    using OpenKey = HKEY(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, DWORD, DWORD, REGSAM);
    using DestroyList = BOOL(WINAPI*)(HDEVINFO);
    const auto getClassDevs = LibraryFunction<GetClassDevs>(setupapi, "SetupDiGetClassDevsW");
    const auto enumDevice = LibraryFunction<EnumDevice>(setupapi, "SetupDiEnumDeviceInfo");
    const auto getProperty =
        LibraryFunction<GetProperty>(setupapi, "SetupDiGetDeviceRegistryPropertyW");
    const auto openKey = LibraryFunction<OpenKey>(setupapi, "SetupDiOpenDevRegKey");
    const auto destroyList = LibraryFunction<DestroyList>(setupapi, "SetupDiDestroyDeviceInfoList");
    if (getClassDevs && enumDevice && getProperty && openKey && destroyList) {
        // {4d36e978-e325-11ce-bfc1-08002be10318}, the Ports class.
        static constexpr GUID kPortsClass = {
            0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
        HDEVINFO set = getClassDevs(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
        if (set != INVALID_HANDLE_VALUE) {
            SP_DEVINFO_DATA device{};
            device.cbSize = sizeof device;
            for (DWORD i = 0; enumDevice(set, i, &device); ++i) {
                wchar_t portName[64]{};
                HKEY key = openKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
                if (key == INVALID_HANDLE_VALUE)
                    continue;
                DWORD type = 0, size = sizeof portName - sizeof(wchar_t);
                const bool named =
                    RegQueryValueExW(key, L"PortName", nullptr, &type,
                                     reinterpret_cast<BYTE*>(portName), &size) == ERROR_SUCCESS &&
                    type == REG_SZ;
                RegCloseKey(key);
                const std::int32_t number = named ? ComNumber(portName) : 0;
                if (number <= 0)
                    continue; // a printer port, or no port at all
                wchar_t friendly[256]{};
                if (!getProperty(set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                 reinterpret_cast<BYTE*>(friendly),
                                 sizeof friendly - sizeof(wchar_t), nullptr))
                    friendly[0] = L'\0';
                ports.push_back({number, "COM" + std::to_string(number), Utf8(friendly)});
            }
            destroyList(set);
        }
    }
    FreeLibrary(setupapi);
    return ports;
}

// Every serial port Windows knows is a value of this key: the driver's device name, and
// "COMn" as its data.
std::vector<PresentPort> FromSerialComm() {
    std::vector<PresentPort> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return ports;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        wchar_t data[256];
        DWORD nameLen = 256, dataLen = sizeof data - sizeof(wchar_t), type = 0;
        if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data),
                          &dataLen) != ERROR_SUCCESS)
            break;
        if (type != REG_SZ)
            continue;
        data[dataLen / sizeof(wchar_t)] = L'\0';
        name[nameLen] = L'\0';
        const std::int32_t number = ComNumber(data);
        if (number > 0)
            ports.push_back({number, Utf8(data), Utf8(name)});
    }
    RegCloseKey(key);
    return ports;
}

} // namespace

std::vector<PresentPort> PresentPorts(const std::string& /*portDir*/) {
    std::vector<PresentPort> ports = FromPortsClass();
    for (PresentPort& port : FromSerialComm()) {
        bool known = false;
        for (const PresentPort& p : ports)
            known = known || p.number == port.number;
        if (!known)
            ports.push_back(std::move(port));
    }
    SortByNumber(ports);
    return ports;
}

} // namespace horavox
