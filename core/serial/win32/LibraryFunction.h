#pragma once

// A function of a DLL looked up at run time, typed: the program loads what most runs never
// need (SetupAPI, the shell, winmm) on first use, and calls newer functions only where the
// system has them.

#include <windows.h>

namespace horavox {

// `Function` is the function's pointer type; null when the module is null or lacks `name`.
template <typename Function> Function LibraryFunction(HMODULE module, const char* name) {
    if (module == nullptr)
        return nullptr;
    // Through a generic function pointer, which any function pointer may be cast to and from.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

} // namespace horavox
