#pragma once

#include "board/DeviceClock.h"
#include "program/LinkHealth.h"
#include "program/Playback.h"
#include "serial/Port.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace horavox {

// The values that live for the whole run. main() owns the one instance and hands it to
// the window; nothing else keeps program-wide state.
struct ProgramState {
    DeviceClock deviceClock;
    // The hour the melody was last started for; 0 until the first chime.
    std::int32_t lastChimeHour = 0;
    // The pause between notes. The program really sleeps: the board expects the notes
    // 500 ms apart, and nothing else may run on the UI thread while a melody plays. Tests
    // put a recorder here instead.
    Pause pause = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    // The computer's clock, for how long the board has been silent and when a line was
    // lost. Tests put a clock of their own here.
    std::function<Moment()> now = ClockNow;
    // Where the ports are and how one is opened: the port folder (HORAVOX_PORT_DIR, read
    // once at start) and the platform's ports. Tests put a folder or ports of their own here.
    PortSetup ports;
};

} // namespace horavox
