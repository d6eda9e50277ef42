#pragma once

#include <windows.h>

namespace horavox {

// The scale of the screen `window` is on, in dots per inch (96 is 100 %): its own where
// Windows keeps one a window (Windows 10, 1607 and later), otherwise the system's.
UINT DpiOfWindow(HWND window);

} // namespace horavox
