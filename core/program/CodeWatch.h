#pragma once

#include "serial/Port.h"

#include <cstdint>

namespace horavox {

// Whether what arrives looks like the board's reports. A line at the wrong baud rate, or
// another device on the port, still brings bytes, and they decode to something; only their
// look tells. Evidence, either of:
// - more than one in eight of the last 64 bytes (judged from the 8th on) is none of the
//   board's 70 codes: a flipped bit now and then (one in a hundred) is not;
// - the driver saw framing, parity or overrun errors.
// It looks like the board again after 64 of its codes in a row with no line error.
class CodeWatch {
public:
    static constexpr int kWindow = 64;
    static constexpr int kJudgedFrom = 8;

    // A new line: nothing seen yet.
    void Reset() { *this = {}; }
    // Every byte received, in order.
    void Note(std::uint8_t byte);
    // The line errors since the last bytes were noted.
    void Note(const LineErrors& errors);

    bool LooksWrong() const { return wrong_; }
    // The evidence: of the last Seen() bytes (64 at most), Strangers() are none of the
    // board's codes; the line errors since the bytes last looked right.
    int Seen() const { return seen_; }
    int Strangers() const;
    const LineErrors& Errors() const { return errors_; }

private:
    std::uint64_t strangers_ = 0; // bit 0: the last byte, bit 1: the one before, ...
    int seen_ = 0;
    int run_ = 0; // the board's codes in a row, since the last stranger or line error
    LineErrors errors_;
    bool wrong_ = false;
};

} // namespace horavox
