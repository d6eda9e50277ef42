#include "Commands.h"

#include "Cp936.h"
#include "program/AppInfo.h"
#include "serial/win32/LibraryFunction.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <system_error>
#include <thread>

namespace horavox {

namespace {

// The shell (and COM, which its opener wants on the asking thread) is loaded the first time
// it is needed, not at start-up: under Wine shell32 alone brings shlwapi and shcore with it,
// and most runs never open anything. Both stay loaded for the rest of the run.
void ShellOpen(const std::string& target) {
    using CoInitializeExFunction = HRESULT(WINAPI*)(LPVOID, DWORD);
    using CoUninitializeFunction = void(WINAPI*)();
    using ShellExecuteExAFunction = BOOL(WINAPI*)(SHELLEXECUTEINFOA*);
    HMODULE ole32 = LoadLibraryW(L"ole32.dll");
    const auto coInitializeEx = LibraryFunction<CoInitializeExFunction>(ole32, "CoInitializeEx");
    const auto coUninitialize = LibraryFunction<CoUninitializeFunction>(ole32, "CoUninitialize");
    const auto shellExecuteEx =
        LibraryFunction<ShellExecuteExAFunction>(LoadLibraryW(L"shell32.dll"), "ShellExecuteExA");
    // The shell's handlers may be COM objects or DDE servers; they want an apartment, and
    // NOASYNC keeps this thread until they have the request.
    const HRESULT com =
        coInitializeEx != nullptr
            ? coInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)
            : E_FAIL;
    if (shellExecuteEx != nullptr) {
        SHELLEXECUTEINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOASYNC;
        info.lpVerb = "open";
        info.lpFile = target.c_str();
        info.nShow = SW_SHOWNORMAL;
        (void)shellExecuteEx(&info);
    }
    if (SUCCEEDED(com) && coUninitialize != nullptr)
        coUninitialize();
}

} // namespace

void OpenWithShell(const char* target) {
    // The opener belongs to other programs (the browser, a handler that is slow to start or
    // hangs): its time is never the window's, so it runs on a thread of its own, which owns
    // a copy of the target and ends with the request.
    try {
        std::thread([t = std::string(target)] { ShellOpen(t); }).detach();
    } catch (const std::system_error&) {
        ShellOpen(target); // no thread to be had: better late than never
    }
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
