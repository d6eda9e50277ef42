/*
 * Keeps a 64-bit history of which recent bytes were not board codes. It sets a sticky wrong flag
 * on a high share of such bytes or on any line error. Only Reset or a run of 64 board codes clears
 * the flag.
 */
#include "program/CodeWatch.h"

#include "board/DeviceClock.h"

#include <bit>

namespace horavox {

void CodeWatch::Note(std::uint8_t byte) {
    const bool stranger = !IsBoardCode(byte);
    strangers_ = (strangers_ << 1) | (stranger ? 1u : 0u);
    if (seen_ < kWindow)
        ++seen_;
    run_ = stranger ? 0 : run_ + 1;
    if (wrong_) {
        if (run_ >= kWindow) {
            wrong_ = false;
            errors_ = {};
        }
    } else if (seen_ >= kJudgedFrom && Strangers() * 8 > seen_) {
        wrong_ = true;
    }
}

void CodeWatch::Note(const LineErrors& errors) {
    if (!errors.Any())
        return;
    errors_ += errors;
    // A line error restarts the run, so 64 clean codes must follow it before the flag clears.
    run_ = 0;
    wrong_ = true;
}

int CodeWatch::Strangers() const {
    const std::uint64_t window =
        seen_ >= kWindow ? ~std::uint64_t{0} : (std::uint64_t{1} << seen_) - 1;
    return std::popcount(strangers_ & window);
}

} // namespace horavox
