#include "UartLine.h"

namespace horavox::board {

namespace {

// Time in units of 1 / (2 x sendBaud x receiveBaud) s: a sent bit, a received bit and half a
// received bit are then whole numbers of units.
class Line {
public:
    Line(std::span<const std::uint8_t> bytes, int sendBaud, int receiveBaud)
        : bytes_(bytes), sentBit_(2 * static_cast<std::int64_t>(receiveBaud)),
          receivedBit_(2 * static_cast<std::int64_t>(sendBaud)) {}

    std::int64_t ReceivedBit() const { return receivedBit_; }
    std::int64_t End() const { return static_cast<std::int64_t>(bytes_.size()) * 10 * sentBit_; }

    // The level at `t`: start bit low, data bits least significant first, stop bit high.
    bool High(std::int64_t t) const {
        if (t < 0 || t >= End())
            return true;
        const std::int64_t bit = t / sentBit_;
        const std::int64_t place = bit % 10;
        if (place == 0)
            return false;
        if (place == 9)
            return true;
        return ((bytes_[static_cast<std::size_t>(bit / 10)] >> (place - 1)) & 1) != 0;
    }
    // The first moment at or after `t` when the line is low; -1 when it stays high.
    std::int64_t NextLow(std::int64_t t) const {
        for (; t < End(); t = (t / sentBit_ + 1) * sentBit_) {
            if (!High(t))
                return t;
        }
        return -1;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::int64_t sentBit_;
    std::int64_t receivedBit_;
};

} // namespace

std::vector<UartFrame> ReceiveAtBaud(std::span<const std::uint8_t> bytes, int sendBaud,
                                     int receiveBaud) {
    std::vector<UartFrame> frames;
    if (sendBaud <= 0 || receiveBaud <= 0)
        return frames;
    const Line line(bytes, sendBaud, receiveBaud);
    const std::int64_t bit = line.ReceivedBit();
    const std::int64_t half = bit / 2;
    std::int64_t cursor = 0;
    for (;;) {
        const std::int64_t start = line.NextLow(cursor);
        if (start < 0)
            return frames;
        if (line.High(start + half)) { // a glitch, not a start bit
            cursor = start + half;
            continue;
        }
        UartFrame frame;
        for (int i = 0; i < 8; ++i) {
            if (line.High(start + half + (i + 1) * bit))
                frame.byte = static_cast<std::uint8_t>(frame.byte | (1u << i));
        }
        const std::int64_t stop = start + half + 9 * bit;
        frame.framingError = !line.High(stop);
        frames.push_back(frame);
        cursor = stop;
    }
}

} // namespace horavox::board
