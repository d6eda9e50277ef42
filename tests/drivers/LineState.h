#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace horavox::drivers {

// What a serial device is set to right now, as the driver reports it.
struct LineState {
    std::uint32_t inputSpeed = 0;
    std::uint32_t outputSpeed = 0;
    bool eightBits = false;
    bool parity = false;
    bool twoStopBits = false;
    bool hardwareFlow = false;
    bool receiverOn = false;
    bool cooked = false; // line-by-line input (ICANON)
    bool echo = false;   // what arrives is sent back (ECHO)
    // Every flag and the two read settings, as `stty -g` would print them: two lines set
    // alike have the same.
    std::uint32_t iflag = 0, oflag = 0, cflag = 0, lflag = 0;
    std::uint8_t vmin = 0, vtime = 0;

    friend bool operator==(const LineState&, const LineState&) = default;
    // "19200 baud 8N1, cooked, echo, iflag 5 oflag 0 cflag 4276 lflag 100000 min 0 time 0"
    // (the flags in octal, as termios.h writes them).
    std::string Text() const;
};

// Reads the settings through a second descriptor of `device` (termios2, so that any rate is
// shown as it is); false, with the reason in `error`, when it cannot.
bool ReadLineState(const std::string& device, LineState& state, std::string& error);

// Reads a device's settings every 20 ms through a descriptor of its own, as `stty -a` run
// over and over would show them, from construction until Stop. Root may open a device that
// another descriptor holds with TIOCEXCL.
class LineSampler {
public:
    struct Sample {
        std::chrono::steady_clock::time_point at;
        LineState line;
        bool exclusive = false; // the kernel lock (TIOCEXCL) still on the device
    };
    explicit LineSampler(const std::string& device);
    ~LineSampler();
    LineSampler(const LineSampler&) = delete;
    LineSampler& operator=(const LineSampler&) = delete;

    void Stop();
    std::vector<Sample> Samples();
    // Why sampling stopped early, or empty.
    std::string Error();

private:
    int fd_ = -1;
    std::mutex mutex_;
    std::vector<Sample> samples_;
    std::string error_;
    std::jthread thread_;
};

} // namespace horavox::drivers
