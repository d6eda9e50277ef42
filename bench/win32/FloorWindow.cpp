// The same-job floor of the Windows figures: the companion as a plain Win32 program writes
// it. The window of the layout table with the program's controls (group boxes, labels, edit
// boxes and push buttons), the common controls version 6 manifest and the program's font;
// 连接 opens COMn at the typed baud rate, 8N1, with the program's time-outs, and a reader
// thread makes plain blocking ReadFile calls and posts what it read to the window, which
// decodes every byte and sets both labels; a 100 ms timer plays the melody at the full
// hours with WriteFile and Sleep(500). No queue, no health, no tooltips, no sound.
// Options:
//   --bare       the barest window instead, for reference: one label "请连接设备" in the
//                system's default font, an ASCII title, no controls and no timer;
//   --melody=N   no window: write the design-time melody's codes and the closing 0 to COMN,
//                with WriteFile and Sleep(500) under a 1 ms timer period, then exit: the
//                floor of the note pacing.

#include <windows.h>

#include <commctrl.h>

#include "DesignFont.h"
#include "Winmm.h"
#include "program/AppInfo.h"
#include "program/WindowLayout.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr UINT kReceived = WM_APP + 1; // lParam: a std::string of bytes read, to delete
constexpr int kConnectId = 101;
constexpr int kTestMelodyId = 102;

std::wstring Wide(std::string_view utf8) {
    std::wstring out(utf8.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                      out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// 8N1 at `baud`, with the program's time-outs: a read returns once the bytes stop for
// 20 ms, or after 1000 ms with nothing.
HANDLE OpenLine(int port, DWORD baud) {
    const std::wstring name = L"\\\\.\\COM" + std::to_wstring(port);
    HANDLE line = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (line == INVALID_HANDLE_VALUE)
        return line;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    GetCommState(line, &dcb);
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    SetCommState(line, &dcb);
    COMMTIMEOUTS timeouts{20, 0, 1000, 1000, 1000};
    SetCommTimeouts(line, &timeouts);
    PurgeComm(line, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return line;
}

void WriteCode(HANDLE line, std::int32_t code) {
    const auto u = static_cast<std::uint32_t>(code);
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(u & 0xff), static_cast<unsigned char>(u >> 8 & 0xff),
        static_cast<unsigned char>(u >> 16 & 0xff), static_cast<unsigned char>(u >> 24)};
    DWORD written = 0;
    WriteFile(line, bytes, sizeof bytes, &written, nullptr);
}

// The bare pacing loop: the design-time melody's codes, Sleep(500) between them.
int PlayMelodyBare(int port) {
    HANDLE line = OpenLine(port, 9600);
    if (line == INVALID_HANDLE_VALUE)
        return 1;
    const std::int32_t codes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 10,
                                  12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 0};
    // Loaded here, as Horavox loads it, so that no window carries the multimedia library.
    const horavox::WinmmFunctions* mm = horavox::Winmm();
    if (mm == nullptr)
        return 1;
    mm->timeBeginPeriod(1);
    for (std::int32_t code : codes) {
        WriteCode(line, code);
        if (code != 0)
            Sleep(500);
    }
    mm->timeEndPeriod(1);
    CloseHandle(line);
    return 0;
}

struct Companion {
    HWND window = nullptr;
    HWND portBox = nullptr, baudBox = nullptr, melodyBox = nullptr;
    HWND timeLabel = nullptr, temperatureLabel = nullptr;
    HANDLE line = INVALID_HANDLE_VALUE;
    std::thread reader;
    std::atomic<bool> stopReading{false};
    std::array<int, 7> digits{};
    int lastChimeHour = 0;

    std::wstring Text(HWND box) const {
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(box)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(box, text.data(), static_cast<int>(text.size()))));
        return text;
    }

    void Disconnect() {
        stopReading = true;
        if (reader.joinable())
            reader.join(); // the read in progress ends within its 1000 ms time-out
        if (line != INVALID_HANDLE_VALUE)
            CloseHandle(line);
        line = INVALID_HANDLE_VALUE;
    }

    void Connect() {
        Disconnect();
        const int port =
            std::max(1, static_cast<int>(std::wcstol(Text(portBox).c_str(), nullptr, 10)));
        const auto baud = static_cast<DWORD>(std::wcstol(Text(baudBox).c_str(), nullptr, 10));
        line = OpenLine(port, baud);
        if (line == INVALID_HANDLE_VALUE)
            return;
        stopReading = false;
        reader = std::thread([this, to = window, from = line] {
            char buffer[4096];
            while (!stopReading) {
                DWORD got = 0;
                if (!ReadFile(from, buffer, sizeof buffer, &got, nullptr) &&
                    GetLastError() != ERROR_TIMEOUT)
                    return;
                if (got > 0)
                    PostMessageW(to, kReceived, 0,
                                 reinterpret_cast<LPARAM>(new std::string(buffer, got)));
            }
        });
    }

    void Received(const std::string& bytes) {
        for (const char b : bytes) {
            const int value = static_cast<unsigned char>(b);
            if (value >> 4 < 7)
                digits[static_cast<std::size_t>(value >> 4)] = value & 15;
            const auto& d = digits;
            wchar_t text[32];
            std::swprintf(text, 32, L"%d%d:%d%d", d[3], d[4], d[5], d[6]);
            SetWindowTextW(timeLabel, text);
            std::swprintf(text, 32, L"%d%d.%d\u2103", d[0], d[1], d[2]);
            SetWindowTextW(temperatureLabel, text);
        }
    }

    void Tick() {
        const int hour = 10 * digits[3] + digits[4];
        if (digits[5] != 0 || digits[6] != 0 || hour < 6 || hour > 20 || hour == lastChimeHour)
            return;
        lastChimeHour = hour;
        PlayMelody();
    }

    void PlayMelody() {
        const std::wstring melody = Text(melodyBox);
        const horavox::WinmmFunctions* mm = horavox::Winmm();
        if (mm)
            mm->timeBeginPeriod(1);
        for (std::size_t at = 0; at < melody.size(); at += 3) {
            const wchar_t octave = melody[at];
            const int degree =
                at + 1 < melody.size() && melody[at + 1] >= L'0' && melody[at + 1] <= L'9'
                    ? melody[at + 1] - L'0'
                    : 0;
            if (line != INVALID_HANDLE_VALUE)
                WriteCode(line, octave == L'H'   ? degree + 14
                                : octave == L'M' ? degree + 7
                                : octave == L'L' ? degree
                                                 : 1);
            Sleep(500);
        }
        if (line != INVALID_HANDLE_VALUE)
            WriteCode(line, 0);
        if (mm)
            mm->timeEndPeriod(1);
    }
};

LRESULT CALLBACK FloorProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* c = reinterpret_cast<Companion*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
    case WM_CREATE:
        SetWindowLongPtrW(
            hwnd, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        return 0;
    case WM_TIMER:
        if (c)
            c->Tick();
        return 0;
    case kReceived: {
        auto* bytes = reinterpret_cast<std::string*>(lParam);
        if (c)
            c->Received(*bytes);
        delete bytes;
        return 0;
    }
    case WM_COMMAND:
        if (c && HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kConnectId)
            c->Connect();
        else if (c && HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kTestMelodyId)
            c->PlayMelody();
        return 0;
    case WM_DESTROY:
        if (c)
            c->Disconnect();
        PostQuitMessage(0);
        return 0;
    default: break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The controls of the layout table, each of the program's kind, in the program's font.
void AddControls(Companion& c, HINSTANCE instance) {
    HFONT font = horavox::CreateDesignFont(horavox::kDesignDpi);
    for (const horavox::WindowControl& control : horavox::kWindowLayout) {
        const wchar_t* windowClass = L"STATIC";
        DWORD style = 0, exStyle = 0;
        int id = -1;
        const std::string_view name = control.name;
        switch (control.kind) {
        case horavox::ControlKind::GroupBox:
            windowClass = L"BUTTON";
            style = BS_GROUPBOX;
            break;
        case horavox::ControlKind::Label: style = SS_LEFT | SS_CENTERIMAGE; break;
        case horavox::ControlKind::StatusLabel:
            style = SS_CENTER | SS_CENTERIMAGE | WS_BORDER;
            break;
        case horavox::ControlKind::EditBox:
            windowClass = L"EDIT";
            style = ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP;
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case horavox::ControlKind::Button:
            windowClass = L"BUTTON";
            style = BS_PUSHBUTTON | WS_TABSTOP;
            id = name == "按钮1" ? kConnectId : kTestMelodyId;
            break;
        case horavox::ControlKind::Timer:
        case horavox::ControlKind::SerialPort: continue;
        }
        const horavox::ControlRect place = horavox::PlaceInWindow(control);
        HWND child = CreateWindowExW(
            exStyle, windowClass, Wide(control.text).c_str(), WS_CHILD | WS_VISIBLE | style,
            place.left, place.top, place.width, place.height, c.window,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (name == "编辑框_端口号")
            c.portBox = child;
        else if (name == "编辑框_波特率")
            c.baudBox = child;
        else if (name == "编辑框1")
            c.melodyBox = child;
        else if (name == "标签4")
            c.timeLabel = child;
        else if (name == "标签5")
            c.temperatureLabel = child;
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    const std::wstring args = GetCommandLineW();
    if (const auto at = args.find(L"--melody="); at != std::wstring::npos)
        return PlayMelodyBare(static_cast<int>(std::wcstol(args.c_str() + at + 9, nullptr, 10)));
    const bool bare = args.find(L"--bare") != std::wstring::npos;
    if (!bare) {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
    }

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FloorProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = L"HoravoxFloorWindow";
    RegisterClassExW(&wc);

    HMENU popup = CreatePopupMenu();
    if (bare) {
        AppendMenuW(popup, MF_STRING, 1, L"关于");
    } else {
        AppendMenuW(popup, MF_STRING, 1, Wide(horavox::kHelpItemCaption).c_str());
        AppendMenuW(popup, MF_STRING, 2, Wide(horavox::kAboutItemCaption).c_str());
    }
    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), L"菜单");
    const std::wstring title = bare ? L"floor" : Wide(horavox::WindowTitle());
    Companion companion;
    HWND window = CreateWindowExW(
        0, wc.lpszClassName, title.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
        CW_USEDEFAULT, horavox::kWindowOuterWidth, horavox::kWindowOuterHeight, nullptr, bar,
        instance, bare ? nullptr : &companion);
    if (!window)
        return 1;
    companion.window = window;
    if (bare) {
        HWND label = CreateWindowExW(0, L"STATIC", L"请连接设备", WS_CHILD | WS_VISIBLE | SS_LEFT,
                                     16, 16, 128, 24, window, nullptr, instance, nullptr);
        SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                     FALSE);
    } else {
        AddControls(companion, instance);
        SetTimer(window, 1, static_cast<UINT>(horavox::kTickInterval.count()), nullptr);
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    if (companion.portBox)
        SetFocus(companion.portBox);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            PostMessageW(window, WM_CLOSE, 0, 0);
            continue;
        }
        if (IsDialogMessageW(window, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
