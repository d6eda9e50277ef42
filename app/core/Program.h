#pragma once

#include "Controls.h"
#include "ProgramState.h"
#include "SerialLink.h"
#include "Speaker.h"
#include "StatusDisplay.h"

#include <cstdint>
#include <functional>

namespace horavox {

// The program behind one window: the serial port object 端口1 and the handlers of the
// window's events, bound to the program-wide values. A front-end creates one with its
// window's controls and a wake-up hook, then calls the handler of each event it receives.
class Program {
public:
    // `wake` is called from the link's reader thread; the front-end answers it by calling
    // DeliverPending on the UI thread. `speaker` is the computer's sound output, if the
    // front-end has one.
    Program(ProgramState& state, Controls& window, std::function<void()> wake,
            Speaker* speaker = nullptr);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // 按钮1 clicked.
    void ConnectDevice();
    // 时钟1 ticked.
    void CheckHourlyChime();
    // 按钮2 clicked: the melody goes to the board when the link is open, and to the
    // computer's speaker (in the background) when it is not.
    void TestMelody();
    // The chime's playback, through the link.
    void PlayMelody();
    // The link's ByteReceived.
    void DecodeStatusByte(std::int32_t value);
    void RefreshStatusLabels();
    // The link woke the UI thread: raise ByteReceived for what it queued.
    void DeliverPending() { link_.DeliverPending(); }
    // The window is going away: the link stops and drops what was not delivered.
    void Shutdown() { link_.Close(); }

    SerialLink& Link() { return link_; }
    ProgramState& State() { return state_; }

private:
    ProgramState& state_;
    Controls& window_;
    Speaker* speaker_;
    StatusCaptions captions_;
    SerialLink link_;
};

} // namespace horavox
