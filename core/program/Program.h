#pragma once

#include "program/CodeWatch.h"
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
    using DiagnosticSink = std::function<void(const std::string& line)>;

    // `wake` is called when the link has bytes or news (from the link's reader thread, or
    // from the UI thread itself: serial/SerialLink.h); the front-end answers it by calling
    // DeliverPending on the UI thread. `speaker` is the computer's sound output, if the
    // front-end has one.
    Program(ProgramState& state, Controls& window, std::function<void()> wake,
            Speaker* speaker = nullptr);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // 按钮1 clicked: the port and baud boxes go into the link with one stop bit and no
    // parity check, and the link opens. The window is told how that went (greyed labels
    // and a sentence), and standard error gets one line when it failed.
    void ConnectDevice();
    // 时钟1 ticked: first delivers what the link has queued (DeliverPending), so that the
    // check never sees a clock older than what the board already sent, then plays the
    // melody when a chime is due (ChimeIfDue). A tick that leaves a backlog queued leaves the
    // chime to a later tick, as a tick missed while the UI thread was busy.
    void CheckHourlyChime();
    // Plays the melody when the board's clock reads a full hour from 6 to 20 that was not
    // the last one chimed; that hour is kept as the last one before the melody starts.
    void ChimeIfDue();
    // 按钮2 clicked: the melody goes to the board when the link is open, and to the
    // computer's speaker (in the background) when it is not.
    void TestMelody();
    // Reads the melody box once and plays it through the link, holding the UI thread for
    // the whole melody. On a closed link nothing is written but the pauses still take place.
    void PlayMelody();
    // 编辑框1 changed (and once at start): its tooltip and description say what it will play.
    void ShowMelodyDescription();
    // The link's ByteReceived: stores the byte's digit, then shows both texts again, after
    // every byte (also one that names no field). The byte also counts towards whether the
    // line looks like the board's.
    void DecodeStatusByte(std::int32_t value);
    // Sets each status label's caption when its text differs from what the label shows: the
    // same text set again looks no different, but would repaint on every byte.
    void RefreshStatusLabels();
    // The link woke the UI thread: raises ByteReceived for one slice of what it queued and
    // tells the window if that changed the link's health. True when nothing is left queued.
    bool DeliverPending();
    // Tells the window how the link is doing when its state has changed since it was last
    // told (once at start, then on 连接, the first byte, silence, a loss); the tick looks
    // for silence. How long ago the last byte came is not a change: the window asks
    // HealthSentence when it shows the sentence.
    void ShowLinkHealth();
    // The link's health in one sentence, as of now (its "N 秒前" counts to this moment).
    std::string HealthSentence() const;
    // The port box's tooltip, as of now: the link's health, then the ports present, one a
    // line ("33  /dev/ttyUSB0  FT232R USB UART").
    std::string PortBoxTip() const;
    // The link's health as the program keeps it, and its state now.
    const LinkHealth& Health() const { return health_; }
    LinkState HealthState() const { return StateAt(health_, state_.now().steady); }
    // The window is going away: the link stops and drops what was not delivered.
    void Shutdown() { link_.Close(); }

    // Where the one-line diagnostics go (standard error unless replaced): a port that would
    // not open, a line lost.
    void SetDiagnosticSink(DiagnosticSink sink) { diagnostic_ = std::move(sink); }

    SerialLink& Link() { return link_; }
    ProgramState& State() { return state_; }

private:
    ProgramState& state_;
    Controls& window_;
    Speaker* speaker_;
    // Notes the time of the last byte if the link raised one since the health last looked;
    // the callers show the health once afterwards.
    void NoteBytesDelivered();
    // Whether the bytes of the slice just delivered, and the line's errors, still look like
    // the board's reports; the state turns garbled, or back, as they do.
    void JudgeCodes();
    void LineLost(const PortError& error);
    void Diagnose(const std::string& line);

    // What the two status labels show, as last set; empty until the first byte.
    Text timeShown_;
    Text temperatureShown_;
    LinkHealth health_;
    CodeWatch codes_;
    // A byte was decoded since NoteBytesDelivered last looked: the clock is read once a
    // slice, not once a byte.
    bool byteSeen_ = false;
    // What the window was last told of the health; nothing told yet at first.
    std::optional<HealthChange> healthShown_;
    DiagnosticSink diagnostic_;
    SerialLink link_;
};

} // namespace horavox
