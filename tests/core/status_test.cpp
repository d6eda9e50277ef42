// What the board reports reaches DeviceClock and the two status labels. Captions are code
// page 936 bytes; "\xA1\xE6" is the sign ℃.

#include "CoreFixture.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <string>

using namespace horavox;
using namespace horavox::testing;

// The fixture's labels start as kPleaseConnect, and decoding has not yet set any caption.
TEST_CASE("before any byte both labels ask for the device") {
    ProgramFixture f;
    CHECK(f.window.timeCaption == kPleaseConnect);
    CHECK(f.window.temperatureCaption == kPleaseConnect);
    CHECK(f.window.captionsSet == 0);
}

TEST_CASE("status bytes make the time and the temperature texts") {
    struct Case {
        std::string name;
        std::string bytes;
        std::string time;
        std::string temperature;
    };
    // Each byte carries a selector in its high nibble and a value in its low one. Selectors 0 to 2
    // fill the temperature's tens, ones and tenths, and 3 to 6 fill the time's four digits. So
    // 0x31 sets the first hour digit to 1, and 0x02 0x15 0x26 make 25.6.
    const Case cases[] = {
        {"time 12:34", "\x31\x42\x53\x64", "12:34", "00.0\xA1\xE6"},
        {"temperature 25.6", "\x02\x15\x26", "00:00", "25.6\xA1\xE6"},
        {"first byte FF", "\xFF", "00:00", "00.0\xA1\xE6"},
        {"09.0", std::string("\x00\x19", 2), "00:00", "09.0\xA1\xE6"},
        {"digits above 9", "\x3A\x4F", "1015:00", "00.0\xA1\xE6"},
        {"12:124", "\x31\x42\x64\x5C", "12:124", "00.0\xA1\xE6"},
        {"same selector overwrites", "\x61\x65", "00:05", "00.0\xA1\xE6"},
        {"selectors 7..15 ignored", "\x31\x71\x85\xF9\x42", "12:00", "00.0\xA1\xE6"},
        {"all fields", "\x33\x42\x55\x69\x01\x18\x27", "32:59", "18.7\xA1\xE6"},
    };
    // Each field is printed as a decimal number, not as a single digit, so values 10 and 15 give
    // 1015:00.
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // Each case starts from a fresh fixture, so any field its bytes do not name stays 0.
        ProgramFixture f;
        for (char byte : c.bytes)
            f.program.DecodeStatusByte(static_cast<std::uint8_t>(byte));
        CHECK(f.window.timeCaption == c.time);
        CHECK(f.window.temperatureCaption == c.temperature);
    }
}

// captionsSet counts caption writes: one for each label whose composed text differs from what it
// shows.
TEST_CASE("a caption is set when its text changes, and only then") {
    ProgramFixture f;
    struct Step {
        std::int32_t byte;
        int setsAfter; // captions set so far
    };
    const Step steps[] = {
        {0xFF, 2}, // the first byte replaces both design-time captions, though nothing is stored
        {0x70, 2}, // a byte that names no field composes the same texts
        {0x31, 3}, // only the time changed
        {0x31, 3}, // the same digit again
        {0x15, 4}, // only the temperature changed
        {0x61, 5}, {0x60, 6}, // back and forth: each change shows
    };
    for (const Step& step : steps) {
        CAPTURE(step.byte);
        f.program.DecodeStatusByte(step.byte);
        CHECK(f.window.captionsSet == step.setsAfter);
    }
    CHECK(f.window.timeCaption == "10:00");
    CHECK(f.window.temperatureCaption == "05.0\xA1\xE6");
}

TEST_CASE("each selector 0..6 stores its own field and nothing else") {
    struct Case {
        std::int32_t byte;
        DeviceClock clock;
    };
    // DeviceClock's seven fields are listed in selector order, so 0x63 puts 3 in the last one.
    // 0x6F shows that 15 is stored as it is, and selectors 7 and 15 change nothing.
    const Case cases[] = {
        {0x09, {9, 0, 0, 0, 0, 0, 0}}, {0x18, {0, 8, 0, 0, 0, 0, 0}},
        {0x27, {0, 0, 7, 0, 0, 0, 0}}, {0x36, {0, 0, 0, 6, 0, 0, 0}},
        {0x45, {0, 0, 0, 0, 5, 0, 0}}, {0x54, {0, 0, 0, 0, 0, 4, 0}},
        {0x63, {0, 0, 0, 0, 0, 0, 3}}, {0x6F, {0, 0, 0, 0, 0, 0, 15}},
        {0x7A, {0, 0, 0, 0, 0, 0, 0}}, {0xFF, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.byte);
        ProgramFixture f;
        f.program.DecodeStatusByte(c.byte);
        CHECK(f.state.deviceClock == c.clock);
    }
}

TEST_CASE("a byte that names no field still composes both captions") {
    ProgramFixture f;
    f.state.deviceClock.hourOnes = 7;
    const DeviceClock before = f.state.deviceClock;
    // Selector 7 stores nothing, yet both captions are composed from the clock as it stands, so
    // the hour digit set directly still shows.
    f.program.DecodeStatusByte(0x70);
    CHECK(f.state.deviceClock == before);
    CHECK(f.window.timeCaption == "07:00");
    CHECK(f.window.temperatureCaption == "00.0\xA1\xE6");
}
