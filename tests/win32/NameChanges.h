#pragma once

// The windows whose accessible name or description changed, as a screen reader's win-event
// hook hears it: EVENT_OBJECT_NAMECHANGE of the window object itself, and
// EVENT_OBJECT_DESCRIPTIONCHANGE of its client object (the control a reader asks for its
// description). Windows only.

#include <windows.h>

#include <vector>

namespace horavox::testing {

// The hook's callback has no parameter of its own to say where to note what it hears.
inline std::vector<HWND>& NameChanges() {
    static std::vector<HWND> changed;
    return changed;
}

inline std::vector<HWND>& DescriptionChanges() {
    static std::vector<HWND> changed;
    return changed;
}

inline void CALLBACK OnNameChange(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child,
                                  DWORD, DWORD) {
    if (event == EVENT_OBJECT_NAMECHANGE && object == OBJID_WINDOW && child == CHILDID_SELF)
        NameChanges().push_back(hwnd);
    if (event == EVENT_OBJECT_DESCRIPTIONCHANGE && object == OBJID_CLIENT && child == CHILDID_SELF)
        DescriptionChanges().push_back(hwnd);
}

} // namespace horavox::testing
