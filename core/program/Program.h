#pragma once

#include "program/Controls.h"
#include "program/LinkHealth.h"
#include "program/ProgramState.h"
#include "program/Speaker.h"
#include "serial/SerialLink.h"
#include "text/Text.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace horavox {

// The program behind one window: the serial port object 端口1 and the handlers of the
// window's events, bound to the program-wide values. A front-end creates one with its
// window's controls and a wake-up hook, then binds each event it receives to the handler
// of the same name. Which thread runs what: serial/SerialLink.h.
class Program {
public:
    // `wake` is called from the link's reader thread; the front-end answers it by calling
    // DeliverPending on the UI thread. `speaker` is the computer's sound output, if the
    // front-end has one.
    Program(ProgramState& state, Controls& window, std::function<void()> wake,
            Speaker* speaker = nullptr);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // 按钮1 clicked: the port and baud boxes go into the link with one stop bit and no
    // parity check, and the link opens (its result is not looked at; the link says on
    // standard error why a port could not be opened).
    void ConnectDevice();
    // 时钟1 ticked: first delivers what the link has queued, so that the check never sees
    // a clock older than what the board already sent, then plays the melody when a chime is
    // due. A tick that finds more than one slice queued leaves the check to a later tick.
    void CheckHourlyChime();
    // 按钮2 clicked: the melody goes to the board when the link is open, and to the
    // computer's speaker (in the background) when it is not.
    void TestMelody();
    // Reads the melody box once and plays it through the link, holding the UI thread for
    // the whole melody. On a closed link nothing is written but the pauses still take place.
    void PlayMelody();
    // 编辑框1 changed (and once at start): its tooltip and description say what it will play.
    void ShowMelodyDescription();
    // The link's ByteReceived: stores the byte's digit, then shows both texts again, after
    // every byte (also one that names no field).
    void DecodeStatusByte(std::int32_t value);
    // Sets each status label's caption when its text differs from what the label shows: the
    // same text set again looks no different, but would repaint on every byte.
    void RefreshStatusLabels();
    // The link woke the UI thread: raise ByteReceived for what it queued.
    void DeliverPending();
    // Tells the window how the link is doing when its state has changed since it was last
    // told (once at start, then on 连接, the first byte, silence, a loss); the tick looks
    // for silence. How long ago the last byte came is not a change: the window asks
    // HealthSentence when it shows the sentence.
    void ShowLinkHealth();
    // The link's health in one sentence, as of now (its "N 秒前" counts to this moment).
    std::string HealthSentence() const;
    // The link's health as the program keeps it, and its state now.
    const LinkHealth& Health() const { return health_; }
    LinkState HealthState() const { return StateAt(health_, state_.now().steady); }
    // The window is going away: the link stops and drops what was not delivered.
    void Shutdown() { link_.Close(); }

    SerialLink& Link() { return link_; }
    ProgramState& State() { return state_; }

private:
    ProgramState& state_;
    Controls& window_;
    Speaker* speaker_;
    // Notes the time of the last byte if the link raised one since the health last looked;
    // the callers show the health once afterwards.
    void NoteBytesDelivered();
    void LineLost(const PortTrouble& trouble);

    // What the two status labels show, as last set; empty until the first byte.
    Text timeShown_;
    Text temperatureShown_;
    LinkHealth health_;
    // A byte was decoded since NoteBytesDelivered last looked: the clock is read once a
    // slice, not once a byte.
    bool byteSeen_ = false;
    // What the window was last told of the health; nothing told yet at first.
    std::optional<HealthChange> healthShown_;
    SerialLink link_;
};

} // namespace horavox
