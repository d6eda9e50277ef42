// The melody as the computer sounds it for 测试音乐 without a board.

#include "CoreFixture.h"
#include "Pitch.h"
#include "RecordingSpeaker.h"
#include "sound/NoteSound.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using namespace horavox;
using namespace horavox::testing;

namespace {

constexpr int kRate = 22050;
constexpr std::size_t kNoteSamples = 11025; // 500 ms at 22050 Hz

// The pitch of one note, from its steady middle: the fades at both ends are left out.
double NotePitch(const std::int16_t* note) {
    return PitchOf(std::span(note + kNoteSamples / 10, kNoteSamples - 2 * (kNoteSamples / 10)),
                   kRate);
}

bool Silent(const std::int16_t* note, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (note[i] != 0)
            return false;
    }
    return true;
}

} // namespace

TEST_CASE("each code sounds 500 ms at its pitch, and code 0 is silent") {
    struct Row {
        std::int32_t code;
        double hz; // 0: silent
    };
    // L1 = C4, M5 = G5, H7 = B6, and codes the board does not sound.
    const std::vector<Row> rows = {{1, 261.63},   {3, 329.63}, {8, 523.25}, {12, 783.99},
                                   {21, 1975.53}, {0, 0.0},    {22, 0.0},   {-1, 0.0}};
    std::vector<std::int32_t> codes;
    for (const Row& row : rows)
        codes.push_back(row.code);
    const std::vector<std::int16_t> pcm = RenderMelody(codes, kRate);
    REQUIRE(pcm.size() == rows.size() * kNoteSamples);
    for (std::size_t n = 0; n < rows.size(); ++n) {
        CAPTURE(rows[n].code);
        const std::int16_t* note = pcm.data() + n * kNoteSamples;
        if (rows[n].hz == 0.0) {
            CHECK(Silent(note, kNoteSamples));
            continue;
        }
        CHECK(NotePitch(note) == doctest::Approx(rows[n].hz).epsilon(0.005));
        // Faded in and out: the ends of a note are near silence, so notes do not click; loud
        // in between.
        CHECK(note[0] == 0);
        CHECK(std::abs(note[kNoteSamples - 1]) < 200);
        CHECK(*std::max_element(note, note + kNoteSamples) > 10000);
    }
    CHECK(RenderMelody({}, kRate).empty());
}

TEST_CASE("the WAV image holds the samples behind a 44-byte PCM header") {
    const std::string wav = WavFileBytes({1, -2, 0x1234}, kRate);
    REQUIRE(wav.size() == 44 + 6);
    CHECK(wav.substr(0, 4) == "RIFF");
    CHECK(wav.substr(8, 8) == "WAVEfmt ");
    CHECK(wav.substr(36, 4) == "data");
    const std::string tail = wav.substr(40);
    // data size 6, then 1, -2 (FE FF) and 0x1234, little-endian.
    CHECK(tail == std::string("\x06\x00\x00\x00\x01\x00\xFE\xFF\x34\x12", 10));
    // 22050 samples per second, 44100 bytes per second.
    CHECK(wav.substr(24, 8) == std::string("\x22\x56\x00\x00\x44\xAC\x00\x00", 8));
}

TEST_CASE("测试音乐 without a board plays the codes on the speaker and returns at once") {
    ProgramFixture f;
    RecordingSpeaker speaker;
    Program program(f.state, f.window, {}, &speaker);
    // L0 is code 0, which the board does not sound.
    f.window.melody = "L1,M5,L0,";
    program.TestMelody();
    program.TestMelody(); // a second click starts it over: the speaker gets it afresh
    REQUIRE(speaker.played.size() == 2);
    CHECK(speaker.rates == std::vector<int>{kRate, kRate});
    const std::vector<std::int16_t>& pcm = speaker.played[0];
    REQUIRE(pcm.size() == 3 * kNoteSamples);
    CHECK(NotePitch(pcm.data()) == doctest::Approx(261.63).epsilon(0.005));
    CHECK(NotePitch(pcm.data() + kNoteSamples) == doctest::Approx(783.99).epsilon(0.005));
    CHECK(Silent(pcm.data() + 2 * kNoteSamples, kNoteSamples));
    // Nothing held the UI thread, and the chime's memory is untouched.
    CHECK(f.pauses.empty());
    CHECK(f.state.lastChimeHour == 0);
}

TEST_CASE("测试音乐 with no speaker at all still plays to the link's pace") {
    ProgramFixture f;
    f.window.melody = "L1,L2,";
    f.program.TestMelody();
    CHECK(f.pauses == std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds(500)));
}

#ifndef _WIN32
#include "BoardSupport.h"

#include <cstdlib>

TEST_CASE("测试音乐 with the board connected sends the melody to the board, not the speaker") {
    TempPortDir dir;
    PtyBoard board(dir.Path(), 19);
    ::setenv("HORAVOX_PORT_DIR", dir.Path().c_str(), 1);
    ProgramFixture f;
    RecordingSpeaker speaker;
    Program program(f.state, f.window, f.wakeups.Hook(), &speaker);
    program.State().pause = [](std::chrono::milliseconds) {};
    f.window.melody = "H1";
    program.ConnectDevice();
    REQUIRE(program.Link().IsOpen());
    program.TestMelody();
    CHECK(speaker.played.empty());
    REQUIRE(board.WaitForBytes(8, std::chrono::seconds(5)));
    CHECK(BytesOf(board.ReceivedBytes()) ==
          std::string("\x0F\x00\x00\x00\x00\x00\x00\x00", 8)); // 15 (H1), then 0
}
#endif
