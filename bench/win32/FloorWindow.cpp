// The floor of the Windows figures: the least a Win32 program costs that shows what Horavox's
// window shows. Its title, its menu and the captions of every control of the layout table,
// at their places, as plain labels in Horavox's own font: so the same glyphs are
// drawn in the same face and size as in Horavox, and all that Horavox costs beyond it (the
// edit boxes, buttons and group boxes with their themes, the tooltips, the program) is
// Horavox's own. Options:
//   --bare       the barest window instead: one label "请连接设备" in the system's default
//                font, an ASCII title;
//   --tick       also run a 100 ms timer that does nothing: the floor of the chime check;
//   --melody=N   no window: write the design-time melody's codes and the closing 0 to COMN,
//                with WriteFile and Sleep(500) under a 1 ms timer period, then exit: the
//                floor of the note pacing.

#include <windows.h>

#include "DesignFont.h"
#include "Winmm.h"
#include "program/AppInfo.h"
#include "program/WindowLayout.h"

#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>

namespace {

LRESULT CALLBACK FloorProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER: return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// 8N1 at 9600 baud, as 连接 opens the line.
int PlayMelody(int port) {
    const std::wstring name = L"\\\\.\\COM" + std::to_wstring(port);
    HANDLE line = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (line == INVALID_HANDLE_VALUE)
        return 1;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    GetCommState(line, &dcb);
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    SetCommState(line, &dcb);
    const std::int32_t codes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 10,
                                  12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 0};
    // Loaded here, as Horavox loads it, so that the window's figures carry no multimedia
    // library in either program.
    const horavox::WinmmFunctions* mm = horavox::Winmm();
    if (mm == nullptr)
        return 1;
    mm->timeBeginPeriod(1);
    for (std::int32_t code : codes) {
        const auto u = static_cast<std::uint32_t>(code);
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(u & 0xff), static_cast<unsigned char>(u >> 8 & 0xff),
            static_cast<unsigned char>(u >> 16 & 0xff), static_cast<unsigned char>(u >> 24)};
        DWORD written = 0;
        WriteFile(line, bytes, sizeof bytes, &written, nullptr);
        if (code != 0)
            Sleep(500);
    }
    mm->timeEndPeriod(1);
    CloseHandle(line);
    return 0;
}

std::wstring Wide(std::string_view utf8) {
    std::wstring out(utf8.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                      out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// Every caption of the layout table as a plain label where its control lies.
void AddCaptions(HWND window, HINSTANCE instance) {
    HFONT font = horavox::CreateDesignFont(horavox::kDesignDpi);
    for (const horavox::WindowControl& control : horavox::kWindowLayout) {
        if (!control.text)
            continue;
        const horavox::ControlRect place = horavox::PlaceInWindow(control);
        HWND label = CreateWindowExW(
            0, L"STATIC", Wide(control.text).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
            place.left, place.top, place.width, place.height, window, nullptr, instance, nullptr);
        SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    const std::wstring args = GetCommandLineW();
    if (const auto at = args.find(L"--melody="); at != std::wstring::npos)
        return PlayMelody(static_cast<int>(std::wcstol(args.c_str() + at + 9, nullptr, 10)));

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FloorProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = L"HoravoxFloorWindow";
    RegisterClassExW(&wc);

    const bool bare = args.find(L"--bare") != std::wstring::npos;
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
    HWND window =
        CreateWindowExW(0, wc.lpszClassName, title.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                        CW_USEDEFAULT, CW_USEDEFAULT, horavox::kWindowOuterWidth,
                        horavox::kWindowOuterHeight, nullptr, bar, instance, nullptr);
    if (!window)
        return 1;
    if (bare) {
        HWND label = CreateWindowExW(0, L"STATIC", L"请连接设备", WS_CHILD | WS_VISIBLE | SS_LEFT,
                                     16, 16, 128, 24, window, nullptr, instance, nullptr);
        SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                     FALSE);
    } else {
        AddCaptions(window, instance);
    }
    if (args.find(L"--tick") != std::wstring::npos)
        SetTimer(window, 1, 100, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
