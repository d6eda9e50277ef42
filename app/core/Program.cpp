#include "Program.h"

#include "ConnectDevice.h"
#include "HourlyChime.h"
#include "Melody.h"
#include "NoteSound.h"
#include "StatusDisplay.h"

namespace horavox {

Program::Program(ProgramState& state, Controls& window, std::function<void()> wake,
                 Speaker* speaker)
    : state_(state), window_(window), speaker_(speaker), link_(std::move(wake)) {
    link_.SetByteReceived([this](std::int32_t value) { DecodeStatusByte(value); });
}

void Program::ConnectDevice() {
    horavox::ConnectDevice(window_, link_);
}

void Program::CheckHourlyChime() {
    horavox::CheckHourlyChime(link_, state_.deviceClock, state_.lastChimeHour, window_,
                              state_.pause);
}

void Program::TestMelody() {
    // A closed link would only hold the window for the melody's length in silence; someone
    // typing a melody wants to hear it before the board does.
    if (!link_.IsOpen() && speaker_ != nullptr)
        PreviewMelody(window_, *speaker_);
    else
        PlayMelody();
}

void Program::PlayMelody() {
    horavox::PlayMelody(window_, link_, state_.pause);
}

void Program::DecodeStatusByte(std::int32_t value) {
    horavox::DecodeStatusByte(state_.deviceClock, captions_, window_, value);
}

void Program::RefreshStatusLabels() {
    horavox::RefreshStatusLabels(state_.deviceClock, captions_, window_);
}

} // namespace horavox
