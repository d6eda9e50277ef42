#pragma once

// Makes the calling process lay its windows out per screen, as horavox.exe's manifest asks
// for its own: the window's unit tests then see it at each screen's scale, and the driver
// sees the program's windows in the program's own pixels. Without it Windows would give
// every window 96 DPI. Windows only.

#include "serial/win32/LibraryFunction.h"

#include <windows.h>

namespace horavox::testing {

inline void AwareOfEachScreen() {
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto set = LibraryFunction<SetContext>(user32, "SetProcessDpiAwarenessContext");
    if (!set || !set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        SetProcessDPIAware();
}

} // namespace horavox::testing
