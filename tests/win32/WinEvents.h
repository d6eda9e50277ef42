#pragma once

// What a screen reader's win-event hook hears of a program, noted for the tests: the windows
// whose accessible name changed (EVENT_OBJECT_NAMECHANGE of the window object itself), those
// whose description changed (EVENT_OBJECT_DESCRIPTIONCHANGE of their client object, the
// control a reader asks for its description), and the top-level windows it makes
// (EVENT_OBJECT_CREATE), where a message box would be seen however briefly it stayed. (Wine 8
// raises no EVENT_OBJECT_SHOW.) Windows only.

#include <windows.h>

#include <vector>

namespace horavox::testing {

// A hook's callback has no parameter of its own to say where to note what it hears.
inline std::vector<HWND>& NameChanges() {
    static std::vector<HWND> changed;
    return changed;
}

inline std::vector<HWND>& DescriptionChanges() {
    static std::vector<HWND> changed;
    return changed;
}

inline std::vector<HWND>& CreatedTopLevelWindows() {
    static std::vector<HWND> created;
    return created;
}

inline void CALLBACK OnNameChange(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child,
                                  DWORD, DWORD) {
    if (event == EVENT_OBJECT_NAMECHANGE && object == OBJID_WINDOW && child == CHILDID_SELF)
        NameChanges().push_back(hwnd);
    if (event == EVENT_OBJECT_DESCRIPTIONCHANGE && object == OBJID_CLIENT && child == CHILDID_SELF)
        DescriptionChanges().push_back(hwnd);
}

inline void CALLBACK OnCreate(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD,
                              DWORD) {
    if (event == EVENT_OBJECT_CREATE && object == OBJID_WINDOW && child == CHILDID_SELF &&
        GetAncestor(hwnd, GA_ROOT) == hwnd)
        CreatedTopLevelWindows().push_back(hwnd);
}

} // namespace horavox::testing
