#include "Commands.h"

#include "Cp936.h"
#include "program/AppInfo.h"

#include <windows.h>

#include <objbase.h>

namespace horavox {

namespace {

template <typename Function> Function Lookup(HMODULE module, const char* name) {
    return module
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)))
               : nullptr;
}

} // namespace

void OpenWithShell(const char* target) {
    // The shell (and COM, which its opener wants on the asking thread) is loaded the first
    // time it is needed, not at start-up: under Wine shell32 alone brings shlwapi and shcore
    // with it, and most runs never open anything. Both stay loaded for the rest of the run.
    using CoInitializeExFunction = HRESULT(WINAPI*)(LPVOID, DWORD);
    using ShellExecuteAFunction = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
    if (const auto coInitializeEx =
            Lookup<CoInitializeExFunction>(LoadLibraryW(L"ole32.dll"), "CoInitializeEx"))
        (void)coInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (const auto shellExecute =
            Lookup<ShellExecuteAFunction>(LoadLibraryW(L"shell32.dll"), "ShellExecuteA"))
        (void)shellExecute(nullptr, "open", target, "", "", SW_SHOWNORMAL);
}

void OpenWebPage() {
    // The address is ASCII, so its UTF-8 and code page 936 forms are the same bytes.
    OpenWithShell(WebPageAddress().c_str());
}

void ShowAbout() {
    MessageBoxW(nullptr, FromUtf8(AboutText()).c_str(), FromUtf8(kAboutTitle).c_str(),
                MB_OK | MB_TASKMODAL);
}

} // namespace horavox
