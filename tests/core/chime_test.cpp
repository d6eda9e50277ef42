// The hourly chime, driven by the status bytes the board sends and one tick after each
// step, as the 100 ms timer would.

#include "CoreFixture.h"
#include "Wire.h"
#include "board/HourlyChime.h"

#include <doctest/doctest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace horavox;
using namespace horavox::testing;

TEST_CASE("the melody plays once per reported full hour from 06:00 to 20:00") {
    struct Case {
        std::string name;
        std::vector<std::string> steps; // each step: status bytes, then one tick
        std::vector<int> playedAt;      // the steps at which the melody starts
        std::int32_t lastChimeHour;
    };
    const Case cases[] = {
        {"never connected", {"", "", ""}, {}, 0},
        {"10:00 first time", {TimeBytes(10, 0)}, {0}, 10},
        {"10:00 repeated", {TimeBytes(10, 0), TimeBytes(10, 0), "", ""}, {0}, 10},
        {"10:00 10:01 10:00", {TimeBytes(10, 0), TimeBytes(10, 1), TimeBytes(10, 0)}, {0}, 10},
        {"10:00 then 11:00", {TimeBytes(10, 0), TimeBytes(10, 59), TimeBytes(11, 0)}, {0, 2}, 11},
        {"05:00", {TimeBytes(5, 0)}, {}, 0},
        {"21:00", {TimeBytes(21, 0)}, {}, 0},
        {"06:00", {TimeBytes(6, 0)}, {0}, 6},
        {"20:00", {TimeBytes(20, 0)}, {0}, 20},
        {"a day: 20:00 then 06:00 then 20:00",
         {TimeBytes(20, 0), TimeBytes(6, 0), TimeBytes(20, 0)},
         {0, 1, 2},
         20},
        {"hour ones 12 counts as 12", {TimeBytes(0, 12, 0, 0)}, {0}, 12},
        {"1 and 15 make 25", {TimeBytes(1, 15, 0, 0)}, {}, 0},
        {"minute ones 10 is no full hour", {TimeBytes(1, 0, 0, 10)}, {}, 0},
        {"minute tens 6 is no full hour", {TimeBytes(1, 0, 6, 0)}, {}, 0},
        // 09:59 -> 10:00 with the hour digit first: the tick between sees 10:59, then 10:00.
        {"digits one tick apart", {TimeBytes(9, 59), "\x31\x40", "\x50", "\x60"}, {3}, 10},
        // An intermediate state that reads as a full hour chimes like any other: 07:59 ->
        // 08:00 sent minutes first shows 07:00 for one tick.
        {"intermediate full hour counts", {TimeBytes(7, 59), "\x50\x60", "\x48"}, {1, 2}, 8},
        {"all four bytes before one tick", {TimeBytes(7, 59), TimeBytes(8, 0)}, {1}, 8},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        ProgramFixture f;
        // A one-note melody: every play asks for exactly one pause.
        f.window.melody = "L1";
        int step = -1;
        std::vector<int> played;
        f.state.pause = [&](std::chrono::milliseconds) { played.push_back(step); };
        for (step = 0; step < static_cast<int>(c.steps.size()); ++step) {
            for (char byte : c.steps[static_cast<std::size_t>(step)])
                f.program.DecodeStatusByte(static_cast<std::uint8_t>(byte));
            f.program.CheckHourlyChime();
        }
        CHECK(played == c.playedAt);
        CHECK(f.state.lastChimeHour == c.lastChimeHour);
    }
}

TEST_CASE("the hour is remembered before the melody starts") {
    ProgramFixture f;
    f.window.melody = "L1";
    std::int32_t seenDuringPlay = -1;
    f.state.pause = [&](std::chrono::milliseconds) { seenDuringPlay = f.state.lastChimeHour; };
    for (char byte : TimeBytes(13, 0))
        f.program.DecodeStatusByte(static_cast<std::uint8_t>(byte));
    f.program.CheckHourlyChime();
    CHECK(seenDuringPlay == 13);
    CHECK(f.window.melodyReads == 1);
}

TEST_CASE("ChimeHour: minute 00, hour 6..20, not the hour last chimed") {
    struct Case {
        std::string name;
        DeviceClock clock;
        std::int32_t lastChimed;
        std::optional<std::int32_t> chime; // the hour it is due for, if it is
    };
    // DeviceClock: tempTens, tempOnes, tempTenths, hourTens, hourOnes, minuteTens, minuteOnes
    const Case cases[] = {
        {"00:00 at start", {0, 0, 0, 0, 0, 0, 0}, 0, std::nullopt},
        {"05:00", {0, 0, 0, 0, 5, 0, 0}, 0, std::nullopt},
        {"06:00", {0, 0, 0, 0, 6, 0, 0}, 0, 6},
        {"20:00", {0, 0, 0, 2, 0, 0, 0}, 0, 20},
        {"20:00 again", {0, 0, 0, 2, 0, 0, 0}, 20, std::nullopt},
        {"21:00", {0, 0, 0, 2, 1, 0, 0}, 6, std::nullopt},
        {"hour ones 12", {0, 0, 0, 0, 12, 0, 0}, 0, 12},
        {"hour 25", {0, 0, 0, 1, 15, 0, 0}, 0, std::nullopt},
        {"minute ones 10", {0, 0, 0, 1, 0, 0, 10}, 0, std::nullopt},
        {"minute tens 6", {0, 0, 0, 1, 0, 6, 0}, 0, std::nullopt},
        {"06:00 after 20:00", {0, 0, 0, 0, 6, 0, 0}, 20, 6},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(ChimeHour(c.clock, c.lastChimed) == c.chime);
    }
}
