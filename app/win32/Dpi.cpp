#include "Dpi.h"

#include "serial/win32/LibraryFunction.h"

namespace horavox {

UINT DpiOfWindow(HWND window) {
    // Looked up rather than imported, so that the program still starts on older systems.
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
        const auto getDpiForWindow =
            LibraryFunction<GetDpiForWindowFunction>(user32, "GetDpiForWindow");
        if (getDpiForWindow) {
            if (const UINT dpi = getDpiForWindow(window); dpi != 0)
                return dpi;
        }
    }
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

} // namespace horavox
