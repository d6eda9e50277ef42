#pragma once

#include <windows.h>

#include <string>

namespace horavox {

// What a control says of itself to a screen reader after its name and value, made at the
// moment the reader asks; empty when it has nothing to say.
using DescribeControl = std::wstring (*)(HWND control);

// `control` answers a screen reader (WM_GETOBJECT, OBJID_CLIENT) with the system's own
// accessible object for it, except that its description (accDescription) is
// `describe(control)`, asked each time. The accessibility library is loaded when a reader
// first asks; a window that no reader looks at never loads it.
void DescribeOnRequest(HWND control, DescribeControl describe);

} // namespace horavox
