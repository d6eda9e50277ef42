#pragma once

// What the doctest tests of the core share: the program fixture (ProgramFixture.h) and how a
// failed check prints the values it compared.

#include "ProgramFixture.h"
#include "program/ProgramState.h"

#include <doctest/doctest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

// How a failed check prints the values it compared (doctest shows "{?}" for what it cannot
// print).
namespace horavox {
inline std::ostream& operator<<(std::ostream& out, const DeviceClock& c) {
    return out << "{temp " << c.tempTens << ' ' << c.tempOnes << ' ' << c.tempTenths << ", time "
               << c.hourTens << ' ' << c.hourOnes << ':' << c.minuteTens << ' ' << c.minuteOnes
               << '}';
}
} // namespace horavox

namespace doctest {
template <typename T> struct StringMaker<std::vector<T>> {
    static String convert(const std::vector<T>& values) {
        String out = "{";
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                out += ", ";
            out += toString(values[i]);
        }
        return out + "}";
    }
};
template <> struct StringMaker<std::chrono::milliseconds> {
    static String convert(std::chrono::milliseconds d) {
        return toString(static_cast<long long>(d.count())) + " ms";
    }
};
} // namespace doctest
