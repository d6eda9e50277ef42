/*
 * Carries the window's events to the serial link and the board's clock, and keeps the link's
 * health for the window. The constructor routes the link's received bytes to DecodeStatusByte and
 * its losses to LineLost. Each byte sets byteSeen_, feeds the code watch and the clock, and
 * refreshes the labels. After each delivered slice, NoteBytesDelivered stamps the last byte once
 * and JudgeCodes may turn the state garbled or back. ShowLinkHealth then tells the window only
 * when the HealthChange differs from the one last shown.
 */
#include "program/Program.h"

#include "board/DeviceClock.h"
#include "board/HourlyChime.h"
#include "board/Melody.h"
#include "program/MelodyDescription.h"
#include "program/Playback.h"
#include "program/PortWords.h"

#include <cstdio>

namespace horavox {

// The default sink flushes after every line, so each diagnostic reaches standard error at once
// rather than waiting on a buffer.
Program::Program(ProgramState& state, Controls& window, std::function<void()> wake,
                 Speaker* speaker)
    : state_(state), window_(window), speaker_(speaker), diagnostic_([](const std::string& line) {
          std::fprintf(stderr, "%s\n", line.c_str());
          std::fflush(stderr);
      }),
      link_(std::move(wake), state.ports) {
    link_.SetByteReceived([this](std::int32_t value) { DecodeStatusByte(value); });
    link_.SetLineLost([this](const PortError& error) { LineLost(error); });
}

void Program::Diagnose(const std::string& line) {
    if (diagnostic_)
        diagnostic_(line);
}

void Program::ConnectDevice() {
    link_.SetPortNumber(TextToInt(window_.ReadEditBox(Controls::EditBox::Port)));
    link_.SetBaudRate(TextToInt(window_.ReadEditBox(Controls::EditBox::Baud)));
    link_.SetParityCheck(false);
    link_.SetStopBits(1);
    // The error is read even on success and stored below, so the health always carries the latest
    // open's error.
    const bool opened = link_.Open();
    if (!opened)
        Diagnose(OpenFailedLine(link_.PortNumber(), link_.OpenError()));
    health_.state = opened ? LinkState::Connected : LinkState::Failed;
    health_.port = link_.PortNumber();
    health_.baud = link_.BaudRate();
    health_.since = WithLocalTime(state_.now());
    health_.lastByte.reset();
    health_.error = link_.OpenError();
    // Evidence and other ports are cleared so a garbled verdict from the previous connection does
    // not carry over.
    health_.evidence = {};
    health_.elsewhere.clear();
    codes_.Reset();
    // A byte decoded before this open must not stamp the new connection's last byte.
    byteSeen_ = false;
    ShowLinkHealth();
}

bool Program::DeliverPending() {
    const bool caughtUp = link_.DeliverPending();
    // Runs even when a backlog remains, so every slice gets its last-byte time, not only the final
    // one.
    NoteBytesDelivered();
    ShowLinkHealth();
    return caughtUp;
}

void Program::CheckHourlyChime() {
    // With a backlog still queued the clock may be stale, so the chime waits for a later tick.
    if (DeliverPending())
        ChimeIfDue();
}

void Program::ChimeIfDue() {
    const std::optional<std::int32_t> hour = ChimeHour(state_.deviceClock, state_.lastChimeHour);
    if (!hour)
        return;
    state_.lastChimeHour = *hour;
    PlayMelody();
}

void Program::NoteBytesDelivered() {
    if (!byteSeen_)
        return;
    byteSeen_ = false;
    // A line lost right after its last bytes keeps the loss.
    if (health_.state != LinkState::Connected && health_.state != LinkState::Garbled)
        return;
    // One steady-clock reading per slice, however many bytes it held.
    health_.lastByte = state_.now().steady;
    codes_.Note(link_.TakeLineErrors());
    JudgeCodes();
}

void Program::JudgeCodes() {
    // A line that looks right again only lifts Garbled; Failed and Lost stay as they are.
    if (!codes_.LooksWrong()) {
        if (health_.state == LinkState::Garbled)
            health_.state = LinkState::Connected;
        return;
    }
    // Evidence is refreshed on every bad slice, but the other ports and the diagnostic line only
    // on entering Garbled.
    health_.evidence = {codes_.Seen(), codes_.Strangers(), codes_.Errors()};
    if (health_.state == LinkState::Garbled)
        return;
    health_.state = LinkState::Garbled;
    // Where the line itself is sound, the board may be on another port: the others are named.
    health_.elsewhere.clear();
    // Line errors point at the line itself, so other ports are named only when there were none.
    if (!health_.evidence.errors.Any()) {
        for (PresentPort& port : link_.PresentPorts()) {
            if (port.number != health_.port)
                health_.elsewhere.push_back(std::move(port));
        }
    }
    Diagnose(GarbledLine(health_, link_.DevicePath()));
}

void Program::LineLost(const PortError& error) {
    Diagnose(LostLine(link_.PortNumber(), error));
    // The bytes received before the loss were delivered first; they count as the last.
    health_.since = WithLocalTime(state_.now());
    // Bytes decoded but not yet noted get the loss time as their last-byte time.
    if (byteSeen_)
        health_.lastByte = health_.since.steady;
    byteSeen_ = false;
    health_.state = LinkState::Lost;
    health_.error = error;
    ShowLinkHealth();
}

void Program::ShowLinkHealth() {
    const auto now = state_.now().steady;
    HealthChange change = ChangeOf(health_, now);
    // The "N 秒前" count is not part of the change, so ticks do not repaint the same state.
    if (healthShown_ == change)
        return;
    window_.ShowLinkHealth(Dimmed(change.state), DescribeHealth(health_, now));
    healthShown_ = std::move(change);
}

std::string Program::HealthSentence() const {
    return DescribeHealth(health_, state_.now().steady);
}

std::string Program::PortBoxTip() const {
    return HealthSentence() + "\n" + PresentPortsText(link_.PresentPorts());
}

void Program::TestMelody() {
    // A closed link would only hold the window for the melody's length in silence; someone
    // typing a melody wants to hear it before the board does.
    if (link_.IsOpen() || speaker_ == nullptr) {
        PlayMelody();
        return;
    }
    // Only the codes are made here (4 bytes a note); the speaker renders the samples as it
    // plays, so a box full of notes neither holds the window nor fills the memory.
    const Text melody = window_.ReadEditBox(Controls::EditBox::Melody);
    speaker_->Play(MelodyCodes(melody));
}

void Program::PlayMelody() {
    const Text melody = window_.ReadEditBox(Controls::EditBox::Melody);
    PlayMelodyText(
        melody, [this](std::string_view bytes) { return link_.Send(bytes); }, state_.pause);
}

void Program::ShowMelodyDescription() {
    window_.SetEditBoxDescription(Controls::EditBox::Melody,
                                  DescribeMelody(window_.ReadEditBox(Controls::EditBox::Melody)));
}

void Program::DecodeStatusByte(std::int32_t value) {
    byteSeen_ = true;
    // The code watch sees only the low eight bits; the clock gets the value as raised.
    codes_.Note(static_cast<std::uint8_t>(value));
    StoreStatusByte(state_.deviceClock, value);
    RefreshStatusLabels();
}

void Program::RefreshStatusLabels() {
    // Compares the new caption with the one last set, and assigns it only after the window has it.
    auto show = [this](Controls::Label label, Text& shown, Text caption) {
        if (caption == shown)
            return;
        window_.SetLabelCaption(label, caption);
        shown = std::move(caption);
    };
    show(Controls::Label::Time, timeShown_, TimeText(state_.deviceClock));
    show(Controls::Label::Temperature, temperatureShown_, TemperatureText(state_.deviceClock));
}

} // namespace horavox
