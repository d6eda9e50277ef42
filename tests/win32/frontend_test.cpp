// The Windows window's menu bar, its conversions between its UTF-16 controls and the
// program's code page 936 texts, the font its controls are given, and the list of serial
// ports its port box's tooltip shows.
#include "Cp936.h"
#include "Cp936Cases.h"
#include "DesignFont.h"
#include "MainWindow.h"
#include "serial/PortList.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

namespace {

struct Conversion {
    const char* name;
    std::wstring wide;
    std::string bytes; // code page 936
};

} // namespace

TEST_CASE("code page 936 both ways") {
    const Conversion cases[] = {
        {"empty", L"", ""},
        {"ASCII", L"L1,M3,", "L1,M3,"},
        {"degree sign", L"25.6\u2103", "25.6\xA1\xE6"},
        {"label text", L"\u8bf7\u8fde\u63a5\u8bbe\u5907",
         "\xC7\xEB\xC1\xAC\xBD\xD3\xC9\xE8\xB1\xB8"},
        {"full-width digits", L"\uFF11\uFF19", "\xA3\xB1\xA3\xB9"},
    };
    for (const Conversion& c : cases) {
        SUBCASE(c.name) {
            CAPTURE(c.name);
            CHECK(horavox::ToCp936(c.wide) == c.bytes);
            CHECK(horavox::FromCp936(c.bytes) == c.wide);
        }
    }
}

TEST_CASE("a text reads as in the Qt window: no best fit, one ? a character") {
    // The table tst_cp936 runs against the Qt window's converter.
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16");
    for (const horavox::test::Cp936Case& c : horavox::test::kCp936Cases) {
        CAPTURE(c.name);
        const std::wstring unicode(reinterpret_cast<const wchar_t*>(c.unicode));
        CHECK(horavox::ToCp936(unicode) == c.bytes);
    }
}

TEST_CASE("the program's UTF-8 texts reach the window as they are") {
    CHECK(horavox::FromUtf8("\xE5\x85\xB3\xE4\xBA\x8E") == L"\u5173\u4e8e"); // 关于
    CHECK(horavox::FromUtf8("") == L"");
}

// Under Wine the system's fonts stand in for Windows' own: one Chinese face that draws "℃"
// must be installed (fonts-wqy-zenhei does; WenQuanYi Micro Hei's "℃" is empty).
TEST_CASE("the controls' font shows the degree sign and the captions") {
    HFONT font = horavox::CreateDesignFont();
    REQUIRE(font != nullptr);
    CHECK(horavox::FontHasGlyphs(font, L"\u2103"));
    CHECK(horavox::FontHasGlyphs(font, L"\u8fde\u63a5\u97f3\u4e50")); // 连接音乐

    LOGFONTW design{};
    LOGFONTW system{};
    GetObjectW(font, sizeof design, &design);
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof system, &system);
    // The size is the default GUI font's, whatever face had to stand in for it.
    CHECK(design.lfHeight == system.lfHeight);
    DeleteObject(font);
}

TEST_CASE("the menu bar: one popup 菜单 holding 帮助 then 关于") {
    HMENU bar = horavox::MainWindow::CreateMenuBar();
    REQUIRE(bar != nullptr);
    wchar_t text[32]{};
    REQUIRE(GetMenuItemCount(bar) == 1);
    GetMenuStringW(bar, 0, text, 32, MF_BYPOSITION);
    CHECK(std::wstring(text) == L"菜单");
    HMENU popup = GetSubMenu(bar, 0);
    REQUIRE(popup != nullptr);
    REQUIRE(GetMenuItemCount(popup) == 2);
    struct Item {
        const wchar_t* text;
        UINT id;
    };
    // The ids are the window's own; what is checked is the text and order they go with.
    const Item items[] = {{L"帮助", horavox::MainWindow::kHelpItemId},
                          {L"关于", horavox::MainWindow::kAboutItemId}};
    for (int i = 0; i < 2; ++i) {
        CAPTURE(i);
        GetMenuStringW(popup, static_cast<UINT>(i), text, 32, MF_BYPOSITION);
        CHECK(std::wstring(text) == items[i].text);
        CHECK(GetMenuItemID(popup, i) == items[i].id);
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STATE | MIIM_FTYPE;
        REQUIRE(GetMenuItemInfoW(popup, static_cast<UINT>(i), TRUE, &info));
        CHECK((info.fState & (MFS_DISABLED | MFS_CHECKED)) == 0);
        CHECK((info.fType & (MFT_SEPARATOR | MFT_RIGHTJUSTIFY)) == 0);
    }
    DestroyMenu(bar);
}

namespace {

// HKEY_LOCAL_MACHINE of this process pointed at a scratch key of the user's, so that the
// port list reads a SERIALCOMM key the test wrote instead of the machine's own.
class ScratchMachineKey {
public:
    ScratchMachineKey() {
        RegDeleteTreeW(HKEY_CURRENT_USER, kPath);
        RegCreateKeyExW(HKEY_CURRENT_USER, kPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root_,
                        nullptr);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, root_);
    }
    ~ScratchMachineKey() {
        if (serialComm_)
            RegCloseKey(serialComm_);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegCloseKey(root_);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPath);
    }
    ScratchMachineKey(const ScratchMachineKey&) = delete;
    ScratchMachineKey& operator=(const ScratchMachineKey&) = delete;

    // Creates the (empty) SERIALCOMM key.
    HKEY SerialComm() {
        if (!serialComm_)
            RegCreateKeyExW(root_, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &serialComm_, nullptr);
        return serialComm_;
    }

    void Add(const wchar_t* name, const wchar_t* data) {
        RegSetValueExW(SerialComm(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                       static_cast<DWORD>((wcslen(data) + 1) * sizeof(wchar_t)));
    }
    void AddNumber(const wchar_t* name, DWORD value) {
        RegSetValueExW(SerialComm(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
    }

private:
    static constexpr const wchar_t* kPath = L"Software\\HoravoxTest\\Machine";
    HKEY root_ = nullptr;
    HKEY serialComm_ = nullptr;
};

struct PortValue {
    const wchar_t* name; // the driver's device name
    const wchar_t* data; // "COMn"; nullptr: a number instead of a text
};

struct PortsCase {
    const char* name;
    bool keyExists;
    std::vector<PortValue> values;
    const char* tooltip; // PresentPortsText of what PresentPorts found
};

} // namespace

TEST_CASE("the port box's tooltip lists the ports of the SERIALCOMM key, by number") {
    const PortsCase cases[] = {
        {"no key", false, {}, "no serial port found"},
        {"an empty key", true, {}, "no serial port found"},
        {"one port", true, {{L"\\Device\\Serial0", L"COM1"}}, "1  COM1  \\Device\\Serial0"},
        {"by number, not by name or text",
         true,
         {{L"\\Device\\VCP0", L"COM33"},
          {L"\\Device\\Serial0", L"COM1"},
          {L"\\Device\\ProlificSerial0", L"COM3"}},
         "1  COM1  \\Device\\Serial0\n3  COM3  \\Device\\ProlificSerial0\n33  COM33  "
         "\\Device\\VCP0"},
        {"values that name no COM port are left out",
         true,
         {{L"\\Device\\Parallel0", L"LPT1"},
          {L"\\Device\\Serial9", nullptr},
          {L"\\Device\\Serial7", L"COM0"},
          {L"\\Device\\USBSER000", L"COM19"}},
         "19  COM19  \\Device\\USBSER000"},
    };
    for (const PortsCase& c : cases) {
        SUBCASE(c.name) {
            CAPTURE(c.name);
            ScratchMachineKey machine;
            if (c.keyExists)
                machine.SerialComm();
            for (const PortValue& v : c.values) {
                if (v.data)
                    machine.Add(v.name, v.data);
                else
                    machine.AddNumber(v.name, 19);
            }
            CHECK(horavox::PresentPortsText(horavox::PresentPorts()) == c.tooltip);
        }
    }
}
