#pragma once

// A case that this machine will not let run (no root to make a device node, a lock folder
// the user may not write) must never be counted as passed. It calls SkipCase and returns;
// such a case has a ctest entry of its own (ALONE in horavox_add_core_test), which then
// reads as skipped, by its name, in ctest's summary and in scripts/test's count.

#include <cstdio>

namespace horavox::testing {

// What ctest looks for in the output (SKIP_REGULAR_EXPRESSION).
inline constexpr const char* kSkipMark = "horavox-skip:";

inline void SkipCase(const char* why) {
    std::printf("%s %s\n", kSkipMark, why);
    std::fflush(stdout);
}

} // namespace horavox::testing
