#pragma once

// Measuring the tones the program renders, the board writes and the speakers play.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace horavox::testing {

// The frequency of a stretch of samples, from the periods between its upward zero
// crossings, each crossing placed between two samples by linear interpolation. The mean of
// the middle half of the periods, so that a gap the sound server may leave on a busy
// machine, or a fade, does not bend the figure. 0 for fewer than ten periods: no tone.
inline double PitchOf(std::span<const std::int16_t> s, int sampleRate) {
    std::vector<double> periods;
    double last = -1;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double at = static_cast<double>(i - 1) +
                              static_cast<double>(-s[i - 1]) / static_cast<double>(s[i] - s[i - 1]);
            if (last >= 0)
                periods.push_back(at - last);
            last = at;
        }
    }
    if (periods.size() < 10)
        return 0.0;
    std::sort(periods.begin(), periods.end());
    const std::size_t quarter = periods.size() / 4;
    double sum = 0;
    for (std::size_t i = quarter; i < periods.size() - quarter; ++i)
        sum += periods[i];
    return sampleRate / (sum / static_cast<double>(periods.size() - 2 * quarter));
}

// The same for `count` samples from `from`, as far as the recording reaches.
inline double PitchOf(const std::vector<std::int16_t>& s, std::size_t from, std::size_t count,
                      int sampleRate) {
    if (from >= s.size())
        return 0.0;
    return PitchOf(std::span(s).subspan(from, std::min(count, s.size() - from)), sampleRate);
}

// Where the first stretch of `length` samples at `hz` (within 0.5 %) begins, looking from
// `from` on in steps of a quarter stretch; `s.size()` when there is none.
inline std::size_t FindTone(const std::vector<std::int16_t>& s, std::size_t from,
                            std::size_t length, double hz, int sampleRate) {
    for (std::size_t at = from; at + length <= s.size();
         at += std::max<std::size_t>(1, length / 4)) {
        const double pitch = PitchOf(s, at, length, sampleRate);
        if (pitch > hz * 0.995 && pitch < hz * 1.005)
            return at;
    }
    return s.size();
}

} // namespace horavox::testing
