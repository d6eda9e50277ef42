// The floor of the Windows figures: the least a Win32 program with a menu and a label
// costs. It shows the same kind of text as Horavox (Chinese, so the same fonts are loaded)
// and nothing else. Options:
//   --tick       also run a 100 ms timer that does nothing: the floor of the chime check;
//   --melody=N   no window: write the design-time melody's codes and the closing 0 to COMN,
//                with WriteFile and Sleep(500) under a 1 ms timer period, then exit: the
//                floor of the note pacing.

#include <windows.h>

#include <mmsystem.h>

#include <cstdint>
#include <cwchar>
#include <string>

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
    timeBeginPeriod(1);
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
    timeEndPeriod(1);
    CloseHandle(line);
    return 0;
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

    HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING, 1, L"关于");
    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), L"菜单");
    HWND window =
        CreateWindowExW(0, wc.lpszClassName, L"floor", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                        CW_USEDEFAULT, CW_USEDEFAULT, 380, 293, nullptr, bar, instance, nullptr);
    if (!window)
        return 1;
    HWND label = CreateWindowExW(0, L"STATIC", L"请连接设备", WS_CHILD | WS_VISIBLE | SS_LEFT, 16,
                                 16, 128, 24, window, nullptr, instance, nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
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
