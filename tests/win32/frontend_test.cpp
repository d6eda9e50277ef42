// The Windows window's menu bar, its conversions between its UTF-16 controls and the
// program's code page 936 texts, the font its controls are given, and the list of serial
// ports its port box's tooltip shows.
#include "Cp936.h"
#include "Cp936Cases.h"
#include "DesignFont.h"
#include "DpiAwareness.h"
#include "MainWindow.h"
#include "WinEvents.h"
#include "program/PortWords.h"
#include "program/ProgramState.h"
#include "serial/PortList.h"

#include <doctest/doctest.h>

#include <oleacc.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

using horavox::testing::DescriptionChanges;
using horavox::testing::NameChanges;
using horavox::testing::OnAccessibleChange;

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

namespace {

// True when the program runs under Wine (its ntdll says so), where the scripts install Noto
// Sans CJK for the Chinese texts.
bool UnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

struct FontCase {
    UINT dpi;
    LONG height; // lfHeight: the character height in pixels, negative
};

} // namespace

// The design's 12 pixels at 100 %, 150 % and 200 %, in a face that draws the texts from
// outlines: under Wine, Noto Sans CJK SC (installed by the scripts), not WenQuanYi Zen Hei,
// whose embedded bitmaps draw 显示 broken at 12 pixels.
TEST_CASE("the controls' font: 12 pixels at 100 %, in a face with the degree sign") {
    const FontCase cases[] = {{96, -12}, {120, -15}, {144, -18}, {192, -24}};
    for (const FontCase& c : cases) {
        CAPTURE(c.dpi);
        HFONT font = horavox::CreateDesignFont(c.dpi);
        REQUIRE(font != nullptr);
        CHECK(horavox::FontHasGlyphs(font, L"\u2103"));
        CHECK(horavox::FontHasGlyphs(font, L"\u8fde\u63a5\u97f3\u4e50\u72b6\u6001\u663e\u793a"));
        LOGFONTW design{};
        GetObjectW(font, sizeof design, &design);
        CHECK(design.lfHeight == c.height);
        const std::wstring face = horavox::FaceOf(font);
        INFO("face: ", std::string(face.begin(), face.end()));
        if (UnderWine())
            CHECK(face == L"Noto Sans CJK SC");
        DeleteObject(font);
    }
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
            CHECK(horavox::PresentPortsText(horavox::PresentPorts("")) == c.tooltip);
        }
    }
}

namespace {

// One control of the window as designed at 100 %: its text and its place in the window's
// client area (a group box's controls at the box's origin plus their offset).
struct DesignedControl {
    const wchar_t* text;
    RECT place; // left, top, width, height
    enum Kind { kLabel, kButton, kGroupBox, kEditBox } kind;
};

constexpr DesignedControl kDesigned[] = {
    {L"配置", {8, 8, 360, 88}, DesignedControl::kGroupBox},
    {L"端口号:", {24, 24, 48, 24}, DesignedControl::kLabel},
    {L"19", {66, 24, 72, 24}, DesignedControl::kEditBox},
    {L"波特率:", {24, 56, 48, 24}, DesignedControl::kLabel},
    {L"9600", {66, 56, 72, 24}, DesignedControl::kEditBox},
    {L"连接", {232, 24, 72, 24}, DesignedControl::kButton},
    {L"测试音乐", {232, 56, 72, 24}, DesignedControl::kButton},
    {L"音乐", {8, 104, 360, 48}, DesignedControl::kGroupBox},
    {L"L1,L2,L3,L4,L5,L6,L7,M1,M2,M3,M3,M5,M6,M7,H1,H2,H3,H4,H5,H6,H7,",
     {16, 120, 344, 24},
     DesignedControl::kEditBox},
    {L"状态显示", {8, 160, 360, 80}, DesignedControl::kGroupBox},
    {L"当前时间", {24, 176, 56, 24}, DesignedControl::kLabel},
    {L"请连接设备", {80, 176, 128, 24}, DesignedControl::kLabel},
    {L"当前温度", {24, 208, 56, 24}, DesignedControl::kLabel},
    {L"请连接设备", {80, 208, 128, 24}, DesignedControl::kLabel},
};

// A design length at `dpi`, as a reference the window's own rounding may miss by a pixel.
long Scaled(long length, UINT dpi) {
    return std::lround(static_cast<double>(length) * dpi / 96.0);
}

bool Near(long got, long wanted) {
    return got >= wanted - 1 && got <= wanted + 1;
}

std::string Rect(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " to " + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Checks every control of `window` against the design at `dpi`: its place within a pixel
// a side, and its text drawn with its own font inside it.
void CheckLayout(horavox::MainWindow& window, UINT dpi) {
    std::vector<HWND> children;
    for (HWND c = GetWindow(window.Handle(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        children.push_back(c);
    REQUIRE(children.size() == std::size(kDesigned));
    for (std::size_t i = 0; i < std::size(kDesigned); ++i) {
        const DesignedControl& d = kDesigned[i];
        HWND child = children[i];
        wchar_t text[128]{};
        GetWindowTextW(child, text, static_cast<int>(std::size(text)));
        CAPTURE(i);
        CHECK(std::wstring(text) == d.text);

        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(HWND_DESKTOP, window.Handle(), reinterpret_cast<POINT*>(&r), 2);
        const RECT wanted{Scaled(d.place.left, dpi), Scaled(d.place.top, dpi),
                          Scaled(d.place.left + d.place.right, dpi),
                          Scaled(d.place.top + d.place.bottom, dpi)};
        INFO("at ", dpi, " DPI: ", Rect(r), ", designed ", Rect(wanted));
        CHECK((Near(r.left, wanted.left) && Near(r.top, wanted.top) &&
               Near(r.right, wanted.right) && Near(r.bottom, wanted.bottom)));

        // The text with the control's font, against the room the control leaves it: a
        // button's frame and a group box's line at the left take some of it.
        HDC dc = GetDC(child);
        auto font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
        REQUIRE(font != nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE extent{};
        GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &extent);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(child, dc);
        RECT client{};
        GetClientRect(child, &client);
        const long margin = d.kind == DesignedControl::kButton     ? Scaled(8, dpi)
                            : d.kind == DesignedControl::kGroupBox ? Scaled(16, dpi)
                            : d.kind == DesignedControl::kEditBox  ? Scaled(4, dpi)
                                                                   : 0;
        INFO("text ", extent.cx, " x ", metrics.tmHeight, " in ", client.right, " x ",
             client.bottom, " less ", margin);
        if (d.kind != DesignedControl::kEditBox || i != 8) // the melody box scrolls
            CHECK(extent.cx <= client.right - margin);
        if (d.kind != DesignedControl::kGroupBox) // a group box's caption sits on its line
            CHECK(metrics.tmHeight <= client.bottom);
    }
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(children[1], WM_GETFONT, 0, 0)), sizeof font,
               &font);
    CHECK(font.lfHeight == -Scaled(12, dpi));
}

void ScaleTo(horavox::MainWindow& window, UINT dpi) {
    RECT suggested{10, 10, 10 + Scaled(380, dpi), 10 + Scaled(293, dpi)};
    SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
}

} // namespace

// At the screen's own scale (run-wine-tests.sh runs this also in prefixes at 144 and 192
// DPI), then as Windows tells a window moved to a screen of 100 %, 150 % and 200 %.
TEST_CASE("the window at every scale: the design's places, every caption inside its control") {
    horavox::testing::AwareOfEachScreen();
    horavox::ProgramState state;
    horavox::MainWindow window(state);
    REQUIRE(window.Create(GetModuleHandleW(nullptr)));
    HDC screen = GetDC(nullptr);
    const UINT system = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    MESSAGE("the screen's scale: ", system, " DPI");
    SUBCASE("at the screen's scale") {
        CHECK(window.Dpi() == system);
        CheckLayout(window, system);
        window.ShowCentred();
        RECT outer{};
        GetWindowRect(window.Handle(), &outer);
        CHECK(outer.right - outer.left == Scaled(380, system));
        CHECK(outer.bottom - outer.top == Scaled(293, system));
    }
    for (UINT dpi : {144u, 192u, 96u}) {
        SUBCASE(("moved to a screen of " + std::to_string(dpi) + " DPI").c_str()) {
            ScaleTo(window, dpi);
            CHECK(window.Dpi() == dpi);
            CheckLayout(window, dpi);
            RECT outer{};
            GetWindowRect(window.Handle(), &outer);
            CHECK(outer.left == 10);
            CHECK(outer.right - outer.left == Scaled(380, dpi));
            CHECK(outer.bottom - outer.top == Scaled(293, dpi));
        }
    }
    SUBCASE("at 96 DPI after 200 %: exactly the design's places") {
        ScaleTo(window, 192);
        ScaleTo(window, 96);
        HWND port =
            GetWindow(GetWindow(GetWindow(window.Handle(), GW_CHILD), GW_HWNDNEXT), GW_HWNDNEXT);
        RECT r{};
        GetWindowRect(port, &r);
        MapWindowPoints(HWND_DESKTOP, window.Handle(), reinterpret_cast<POINT*>(&r), 2);
        CHECK(r.left == 66);
        CHECK(r.top == 24);
        CHECK(r.right - r.left == 72);
        CHECK(r.bottom - r.top == 24);
    }
}

namespace {

void HandleWaitingMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

} // namespace

// What a screen reader's hook hears when a status label shows a new report: a name change
// of that label, and of no other control. (Wine's static control raises none when its text
// is set; without the window's own NotifyWinEvent this hears nothing. window_driver hears
// the same from another process, as a reader does.)
TEST_CASE("a status label's new text is a name change a screen reader hears") {
    horavox::ProgramState state;
    horavox::MainWindow window(state);
    REQUIRE(window.Create(GetModuleHandleW(nullptr)));
    HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr,
                        OnAccessibleChange, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    REQUIRE(hook != nullptr);
    HandleWaitingMessages();
    NameChanges().clear();

    window.SetLabelCaption(horavox::Controls::Label::Time, "06:59");
    window.ShowCaptions();
    HandleWaitingMessages();
    CHECK(std::count(NameChanges().begin(), NameChanges().end(), window.标签4) >= 1);
    CHECK(std::count(NameChanges().begin(), NameChanges().end(), window.标签5) == 0);

    NameChanges().clear();
    window.SetLabelCaption(horavox::Controls::Label::Temperature, "25.6\xA1\xE6"); // 25.6℃
    window.ShowCaptions();
    HandleWaitingMessages();
    CHECK(std::count(NameChanges().begin(), NameChanges().end(), window.标签5) >= 1);
    CHECK(std::count(NameChanges().begin(), NameChanges().end(), window.标签4) == 0);
    MESSAGE("name changes heard for the temperature: ", NameChanges().size());
    UnhookWinEvent(hook);
}

namespace {

// What a screen reader reads as the control's description (accDescription of its client
// object), asked now; "(none)" when it cannot be asked.
std::wstring DescriptionOf(HWND control) {
    return horavox::testing::AccessibleDescriptionOf(control).value_or(L"(none)");
}

bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

// What a screen reader hears of the port box and 连接 after their names: how the link is as
// of the moment it asks, and once the board has reported, the time and the temperature; when
// the link's state changes, a description change of both. (Under Wine the system gives an
// edit box no object of its own; the program's answers its description all the same.)
TEST_CASE("the port box and 连接 tell a screen reader how the link is, as of the question") {
    REQUIRE(SUCCEEDED(CoInitialize(nullptr)));
    {
        horavox::ProgramState state;
        horavox::MainWindow window(state);
        REQUIRE(window.Create(GetModuleHandleW(nullptr)));
        HWINEVENTHOOK hook =
            SetWinEventHook(EVENT_OBJECT_DESCRIPTIONCHANGE, EVENT_OBJECT_DESCRIPTIONCHANGE, nullptr,
                            OnAccessibleChange, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
        REQUIRE(hook != nullptr);
        HandleWaitingMessages();
        DescriptionChanges().clear();

        for (HWND control : {window.编辑框_端口号, window.按钮1})
            CHECK(DescriptionOf(control) == L"尚未连接：填好端口号和波特率后请按“连接”");
        // The baud box says nothing of the link.
        CHECK(DescriptionOf(window.编辑框_波特率).find(L"连接") == std::wstring::npos);

        // 连接 to a port no system has: the next question hears why it failed.
        SetWindowTextW(window.编辑框_端口号, L"200");
        window.Handlers().ConnectDevice();
        HandleWaitingMessages();
        for (HWND control : {window.编辑框_端口号, window.按钮1}) {
            CHECK(DescriptionOf(control).rfind(L"COM200 无法打开：", 0) == 0);
            CHECK(std::count(DescriptionChanges().begin(), DescriptionChanges().end(), control) ==
                  1);
        }

        // Reports shown: the time and the temperature follow; showing them is no news of
        // the link.
        DescriptionChanges().clear();
        window.SetLabelCaption(horavox::Controls::Label::Time, "06:59");
        window.SetLabelCaption(horavox::Controls::Label::Temperature, "25.6\xA1\xE6"); // 25.6℃
        window.ShowCaptions();
        HandleWaitingMessages();
        for (HWND control : {window.编辑框_端口号, window.按钮1}) {
            const std::wstring said = DescriptionOf(control);
            CHECK(said.rfind(L"COM200 无法打开：", 0) == 0);
            CHECK(EndsWith(said, L"。当前时间 06:59，当前温度 25.6℃"));
        }
        CHECK(DescriptionChanges().empty());
        UnhookWinEvent(hook);
    }
    CoUninitialize();
}
