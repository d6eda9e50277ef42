// Registers a serial port in the Ports class of this Windows (or Wine prefix), the way a
// USB-serial driver's installation does, so that the program's port list can be tested on
// a device with a friendly name.
//
//   port_registrar add N "FRIENDLY NAME"   a present device with PortName COMN (one made by
//                                           an earlier run with that name goes first)
//   port_registrar remove "FRIENDLY NAME"  removes the devices of that friendly name
//
// The exit code is 0 when it did what it was asked.

#include <windows.h>

#include <setupapi.h>

#include <cstdio>
#include <string>

namespace {

const GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

int Remove(const std::wstring& friendly) {
    HDEVINFO set = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, 0);
    if (set == INVALID_HANDLE_VALUE)
        return 1;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    int removed = 0;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        wchar_t name[256]{};
        if (SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                              reinterpret_cast<BYTE*>(name),
                                              sizeof name - sizeof(wchar_t), nullptr) &&
            friendly == name && SetupDiRemoveDevice(set, &device))
            ++removed;
    }
    SetupDiDestroyDeviceInfoList(set);
    std::printf("removed %d\n", removed);
    return 0;
}

int Add(int number, const std::wstring& friendly) {
    Remove(friendly);
    HDEVINFO set = SetupDiCreateDeviceInfoList(&kPortsClass, nullptr);
    if (set == INVALID_HANDLE_VALUE)
        return 1;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    const std::wstring port = L"COM" + std::to_wstring(number);
    bool ok = SetupDiCreateDeviceInfoW(set, L"Ports", &kPortsClass, nullptr, nullptr,
                                       DICD_GENERATE_ID, &device) &&
              SetupDiSetDeviceRegistryPropertyW(
                  set, &device, SPDRP_FRIENDLYNAME, reinterpret_cast<const BYTE*>(friendly.c_str()),
                  static_cast<DWORD>((friendly.size() + 1) * sizeof(wchar_t))) &&
              SetupDiRegisterDeviceInfo(set, &device, 0, nullptr, nullptr, nullptr);
    if (ok) {
        HKEY key =
            SetupDiCreateDevRegKeyW(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
        ok = key != INVALID_HANDLE_VALUE &&
             RegSetValueExW(
                 key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                 static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        if (key != INVALID_HANDLE_VALUE)
            RegCloseKey(key);
    }
    if (!ok)
        std::printf("error %lu\n", GetLastError());
    SetupDiDestroyDeviceInfoList(set);
    return ok ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 4 && std::wstring(argv[1]) == L"add")
        return Add(_wtoi(argv[2]), argv[3]);
    if (argc == 3 && std::wstring(argv[1]) == L"remove")
        return Remove(argv[2]);
    std::fprintf(stderr, "usage: port_registrar add N NAME | remove NAME\n");
    return 2;
}
