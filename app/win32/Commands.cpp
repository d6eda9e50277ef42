#include "Commands.h"

#include "Cp936.h"
#include "program/AppInfo.h"

#include <windows.h>

#include <shellapi.h>

namespace horavox {

void OpenWithShell(const char* target) {
    (void)ShellExecuteA(nullptr, "open", target, "", "", SW_SHOWNORMAL);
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
