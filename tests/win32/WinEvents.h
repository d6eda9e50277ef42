#pragma once

// What a screen reader's win-event hook hears of a program, noted for the tests: the windows
// whose accessible name changed (EVENT_OBJECT_NAMECHANGE of the window object itself), those
// whose description changed (EVENT_OBJECT_DESCRIPTIONCHANGE of their client object, the
// control a reader asks for its description), and the top-level windows it makes
// (EVENT_OBJECT_CREATE), where a message box would be seen however briefly it stayed. (Wine 8
// raises no EVENT_OBJECT_SHOW.) Windows only.

#include <windows.h>

#include <oleacc.h>

#include <optional>
#include <string>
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

// A name or description a screen reader would read again, as the window announced it.
inline void CALLBACK OnAccessibleChange(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object,
                                        LONG child, DWORD, DWORD) {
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

// What a screen reader reads as a control's description (accDescription of its client
// object); nothing when the reader could not ask.
inline std::optional<std::wstring> AccessibleDescriptionOf(HWND control) {
    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                          __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&accessible))) ||
        accessible == nullptr)
        return std::nullopt;
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR description = nullptr;
    const bool asked = SUCCEEDED(accessible->get_accDescription(self, &description));
    std::wstring text = description != nullptr ? description : L"";
    SysFreeString(description);
    accessible->Release();
    return asked ? std::optional<std::wstring>(text) : std::nullopt;
}

} // namespace horavox::testing
