#pragma once

// Threads, once for the whole program (the other headers point here):
//
// - The UI thread runs everything the user sees: every handler of the window's events
//   (Program), every call of SerialLink, and every ByteReceived, one at a time and each
//   to its end. A melody sent to the board holds it on purpose, 500 ms a note, writes
//   included; nothing else runs on it meanwhile. It never waits without a bound on
//   another program (the lock folder's guard, a line that does not drain on close).
// - 测试音乐 without a board plays on the speaker's own player thread (program/Speaker.h),
//   which renders the notes as it plays and touches neither the link nor the window.
// - Each open port has one reader thread of its own (PosixPort, WinPort). It only reads:
//   it pushes what arrives into the port's ByteQueue and marks the line lost when it
//   hangs up or fails. It never calls a handler and never touches the window.
// - The queue (ByteQueue) is first in, first out and guarded by its own lock. It holds
//   every byte until the UI thread takes it, up to its capacity (16 MiB); when it is full
//   the reader waits for room, so nothing received is ever dropped. A push is never
//   interleaved with another.
// - What wakes the UI thread: the `wake` hook. The reader thread calls it (outside the
//   queue's lock) when bytes arrive with no wake-up outstanding, and when the line is lost.
//   The UI thread calls it too: a delivery that leaves a backlog asks for the next slice,
//   and a write that fails marks the line lost. So a front-end answers it from any thread
//   (a queued call in Qt, a posted message or timer in Win32), always by calling
//   DeliverPending on the UI thread, which raises ByteReceived once per byte, in arrival
//   order, 16 KiB at most per call; the window thus answers and repaints between slices
//   of a flood. The 100 ms tick delivers a slice before it looks at the clock, so no tick
//   overtakes a byte.
// - Closing (Open again, Close, the window going away) wakes the reader out of its wait (a
//   pipe on POSIX, an event on Windows), stops the queue, so that a push waiting for room
//   gives up, and joins the reader. Bytes not yet delivered are dropped.

#include "serial/LineSettings.h"
#include "serial/Port.h"
#include "serial/PortError.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace horavox {

// The program's serial port object (端口1). Settings are only stored until the next Open.
// Threads: see the top of this file.
class SerialLink {
public:
    using ByteHandler = std::function<void(std::int32_t value)>;
    using LostHandler = std::function<void(const PortError& error)>;

    // `wake`: see the top of this file; it is called at most once until the next
    // DeliverPending. `setup`: where the ports are and how one is opened, looked at on each
    // Open; it outlives the link (the program keeps it for the whole run).
    explicit SerialLink(std::function<void()> wake = {}, const PortSetup& setup = SystemPorts());
    ~SerialLink();
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    void SetPortNumber(std::int32_t number) { portNumber_ = number < 1 ? 1 : number; }
    std::int32_t PortNumber() const { return portNumber_; }
    void SetBaudRate(std::int32_t baud) { settings_.baudRate = baud < 0 ? 0 : baud; }
    std::int32_t BaudRate() const { return settings_.baudRate; }
    void SetStopBits(std::int32_t stopBits) {
        settings_.stopBits = stopBits < 1 ? 1 : (stopBits > 3 ? 3 : stopBits);
    }
    std::int32_t StopBits() const { return settings_.stopBits; }
    void SetParityCheck(bool on) { settings_.parityCheck = on; }
    bool ParityCheck() const { return settings_.parityCheck; }
    std::int32_t DataBits() const { return settings_.dataBits; }
    std::chrono::milliseconds IoTimeout() const { return settings_.ioTimeout; }

    // The handler of ByteReceived (the value is the byte, 0..255).
    void SetByteReceived(ByteHandler handler) { byteReceived_ = std::move(handler); }
    const ByteHandler& ByteReceived() const { return byteReceived_; }

    // Closes the port if open (dropping bytes not yet delivered), opens COMn afresh with the
    // stored settings and starts receiving. False when the port could not be opened
    // (OpenError says why).
    bool Open();
    // Writes the bytes, blocking the caller until done, failed or timed out. False at once
    // when the link is not open; true at once for no bytes on an open link. A write that
    // stops part-way loses the line: the board would read every later code out of step.
    bool Send(std::string_view bytes);
    // Stops receiving, closes the port and drops what was not delivered.
    void Close();
    bool IsOpen() const;
    // Bytes the reader has queued that DeliverPending has not raised yet.
    std::size_t Queued() const;

    // The most bytes one DeliverPending raises: a few milliseconds of the UI thread, so that
    // the window answers and repaints between slices of a flood.
    static constexpr std::size_t kDeliverySlice = 16u << 10;

    // Raises ByteReceived for the oldest queued bytes, one slice at most, and closes a lost
    // line once everything it received is delivered, then tells the LostHandler why. True
    // when nothing that was queued is left; otherwise the link wakes the UI thread again for
    // the next slice. The front-end calls it when woken; the tick calls it first so that no
    // tick overtakes a byte.
    bool DeliverPending();

    // The line errors the driver saw since the last call (none on a closed link).
    LineErrors TakeLineErrors() { return port_ ? port_->TakeLineErrors() : LineErrors{}; }

    // Called on the UI thread when DeliverPending closes a lost line.
    void SetLineLost(LostHandler handler) { lineLost_ = std::move(handler); }
    // Why the last Open failed; empty after one that succeeded.
    const PortError& OpenError() const { return openError_; }

    // The device path of the last Open, for diagnostics and tests.
    const std::string& DevicePath() const { return devicePath_; }
    // The ports there are now (the system's, or those of the port folder).
    std::vector<PresentPort> PresentPorts() const { return setup_.Present(); }

private:
    const std::function<void()> wake_;
    const PortSetup& setup_;
    std::int32_t portNumber_ = 1;
    LineSettings settings_;
    std::string devicePath_;
    std::unique_ptr<Port> port_;
    std::vector<std::uint8_t> delivering_;
    std::uint64_t generation_ = 0;
    ByteHandler byteReceived_;
    LostHandler lineLost_;
    PortError openError_;
};

} // namespace horavox
