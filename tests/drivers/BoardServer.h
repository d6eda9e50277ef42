#pragma once

// The board's side of a USB-serial line, commanded over a stream by the test program. The
// same server runs on the host, on the socket behind QEMU's emulated FTDI adapter, and in
// the guest, on the gadget side (/dev/ttyGSn) of a CDC ACM device.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace horavox::drivers {

// What differs between the boards: how their end of the line is had, and how they are
// pulled out and put back. Each returns false and says why in `error` when it fails.
struct BoardPlug {
    // The board's end of the line, a descriptor the server owns from then on.
    std::function<int(std::string& error)> openLine;
    std::function<bool(std::string& error)> unplug;
    std::function<bool(std::string& error)> replug;
    // A gadget's tty hangs up with the bus and must be opened anew after a replug; QEMU's
    // socket outlives the device.
    bool reopenAfterReplug = false;
    // The board's own commands beyond those below (a chip's: what it was told, line
    // errors): the answer, or nothing for a command it does not know.
    std::function<std::optional<std::string>(const std::string& command)> answer;
};

// Serves commands from `control`, one line each, and answers each with one line:
//   report HH:MM[:SS] TT.T   sends that time's and temperature's status bytes -> ok
//   codes N MS               waits at most MS ms for N note codes -> codes <count> c1 c2 ...
//   clear                    forgets the codes and bytes received so far -> ok
//   heard                    -> heard <every byte received since, in hex: 0a 1b ...>
//   unplug, replug           -> ok, or error <why>
//   quit                     -> ok, and the server returns
// and what `plug.answer` answers.
// Returns true after quit; false, with `error`, when the stream ended or failed first.
bool ServeBoard(int control, BoardPlug& plug, std::string& error);

// Writes all of `data` to `fd`, through interruptions and short writes; false when it fails.
bool WriteAll(int fd, const void* data, std::size_t size);
// Writes `value` and a newline to a sysfs or configfs file (a gadget's UDC, its ids); false,
// with `error`, when the kernel refuses it.
bool WriteFile(const std::string& path, const std::string& value, std::string& error);

// The test program's end of that conversation.
class BoardControl {
public:
    // Takes ownership of `fd`.
    explicit BoardControl(int fd) : fd_(fd) {}
    ~BoardControl();
    BoardControl(const BoardControl&) = delete;
    BoardControl& operator=(const BoardControl&) = delete;

    // Sends one command and returns the answer line, or "error <why>" when none came in
    // `timeout`.
    std::string Ask(const std::string& command, std::chrono::milliseconds timeout);

    // The conveniences the scenarios use; each false (with `error`) unless answered "ok".
    bool Report(const std::string& time, const std::string& temperature, std::string& error);
    bool Clear(std::string& error);
    bool Unplug(std::string& error);
    bool Replug(std::string& error);
    // A chip's board: the chip reports `frame` framing errors, `parity` parity errors and
    // `overrun` overruns, each on a byte received as 0x55, as a wrong baud rate makes them.
    // Answered once the host took them, so the port must be open.
    bool RaiseLineErrors(int frame, int parity, int overrun, std::string& error);
    // Every byte the board received since the last Clear, as it came; nothing when the
    // board did not answer.
    std::optional<std::string> Heard(std::chrono::milliseconds timeout);
    // The codes received so far, waiting up to `timeout` for `count` of them.
    std::vector<std::int32_t> Codes(std::size_t count, std::chrono::milliseconds timeout);

private:
    bool AskOk(const std::string& command, std::chrono::milliseconds timeout, std::string& error);

    int fd_;
    std::string buffer_;
};

} // namespace horavox::drivers
