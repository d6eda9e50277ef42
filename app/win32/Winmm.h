#pragma once

#include <windows.h>

#include <mmsystem.h>

namespace horavox {

// The multimedia library's functions the program uses: the finer timer while a melody is
// paced, and the sound device for 测试音乐. Linked at start, the library and what it loads
// with it (under Wine msacm32, and COM and RPC before the window needed them) were loaded on
// every start, though most starts play nothing; it is looked up the first time one of them
// is needed instead.
struct WinmmFunctions {
    decltype(&::timeBeginPeriod) timeBeginPeriod = nullptr;
    decltype(&::timeEndPeriod) timeEndPeriod = nullptr;
    decltype(&::waveOutOpen) waveOutOpen = nullptr;
    decltype(&::waveOutPrepareHeader) waveOutPrepareHeader = nullptr;
    decltype(&::waveOutWrite) waveOutWrite = nullptr;
    decltype(&::waveOutReset) waveOutReset = nullptr;
    decltype(&::waveOutUnprepareHeader) waveOutUnprepareHeader = nullptr;
    decltype(&::waveOutClose) waveOutClose = nullptr;
};

// Loads the library on the first call (from any thread; later calls only read) and keeps
// it until the program ends, since a player left behind by a stop may still use it. nullptr
// when the system has no such library or it lacks one of the functions.
const WinmmFunctions* Winmm();

} // namespace horavox
