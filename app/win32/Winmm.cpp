#include "Winmm.h"

#include "serial/win32/LibraryFunction.h"

#include <optional>

namespace horavox {

namespace {

template <typename Function> bool Find(HMODULE library, const char* name, Function& function) {
    function = LibraryFunction<Function>(library, name);
    return function != nullptr;
}

// The library is never freed: see Winmm().
std::optional<WinmmFunctions> LoadFunctions() {
    HMODULE library = LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) // a system too old for that flag; winmm is a known DLL there
        library = LoadLibraryW(L"winmm.dll");
    if (library == nullptr)
        return std::nullopt;
    WinmmFunctions f;
    const bool all = Find(library, "timeBeginPeriod", f.timeBeginPeriod) &&
                     Find(library, "timeEndPeriod", f.timeEndPeriod) &&
                     Find(library, "waveOutOpen", f.waveOutOpen) &&
                     Find(library, "waveOutPrepareHeader", f.waveOutPrepareHeader) &&
                     Find(library, "waveOutWrite", f.waveOutWrite) &&
                     Find(library, "waveOutReset", f.waveOutReset) &&
                     Find(library, "waveOutUnprepareHeader", f.waveOutUnprepareHeader) &&
                     Find(library, "waveOutClose", f.waveOutClose);
    if (!all)
        return std::nullopt;
    return f;
}

} // namespace

const WinmmFunctions* Winmm() {
    // Looked up once, however many threads ask at the same time, and only read afterwards.
    static const std::optional<WinmmFunctions> functions = LoadFunctions();
    return functions ? &*functions : nullptr;
}

} // namespace horavox
