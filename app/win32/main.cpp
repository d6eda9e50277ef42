#include "MainWindow.h"
#include "Winmm.h"
#include "program/ProgramState.h"
#include "serial/win32/WinPort.h"

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <string>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // The program runs in its own folder, whichever folder it was started from. It opens no
    // file, so this only fixes where a relative path would point.
    std::wstring path(MAX_PATH, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    if (const auto slash = path.find_last_of(L"\\/"); slash != std::wstring::npos) {
        path.resize(slash);
        SetCurrentDirectoryW(path.c_str());
    }

    // Buttons, edit boxes and labels, and the tooltip class for the port box.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    horavox::ProgramState state;
    // The notes go out 500 ms apart; the system's default 15.6 ms timer would stretch each
    // pause, so a finer timer is asked for while one is under way.
    // The first pause also loads the multimedia library, which takes a few milliseconds:
    // they are counted in the pause, so that the next note is not late by them.
    state.pause = [](std::chrono::milliseconds d) {
        const auto until = std::chrono::steady_clock::now() + d;
        const horavox::WinmmFunctions* mm = horavox::Winmm();
        if (mm)
            mm->timeBeginPeriod(1);
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() > 0)
            Sleep(static_cast<DWORD>(left.count()));
        if (mm)
            mm->timeEndPeriod(1);
    };

    horavox::MainWindow window(state); // created hidden, timer already running
    if (!window.Create(instance)) {
        std::fprintf(stderr, "horavox: the window could not be created: %s\n",
                     horavox::SystemMessage(GetLastError()).c_str());
        return 1;
    }
    window.ShowCentred();
    return window.Run();
}
