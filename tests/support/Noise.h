#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace horavox::testing {

// NUL-free noise: every byte value 1..255, fixed seed so that a failure can be repeated.
inline std::string Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(1, 255);
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(byte(random));
    return out;
}

} // namespace horavox::testing
