// Note codes and the cutting of melodies, checked on the bytes the board receives and on
// the pauses the player asks for (recorded, not waited for).

#include "CoreFixture.h"
#include "Wire.h"
#include "board/Melody.h"
#include "serial/SerialLink.h"

#ifndef _WIN32
#include "BoardFixture.h"
#endif

#include <doctest/doctest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace horavox;
using namespace horavox::testing;
using namespace std::chrono_literals;

namespace {

struct PlaybackCase {
    std::string name;
    std::string melody;              // code page 936 bytes
    std::vector<std::int32_t> codes; // the notes, without the closing 0
};

// Every melody the player must cut right, with the codes the board must read.
const std::vector<PlaybackCase>& PlaybackCases() {
    static const std::vector<PlaybackCase> cases = {
        {"empty", "", {}},
        {"H1", "H1", {15}},
        {"L1", "L1", {1}},
        {"L1,", "L1,", {1}},
        // The rest after the first entry is the second comma, a token of its own.
        {"L1,,", "L1,,", {1, 1}},
        // Entries are cut every three bytes: L1, then ",M", then a lone ",".
        {"L12,M3,", "L12,M3,", {1, 1, 1}},
        {"X5,L2", "X5,L2", {1, 2}},
        {"l1", "l1", {1}},
        {"L1;L2|", "L1;L2|", {1, 2}},
        {"H", "H", {14}},
        {"L", "L", {0}},
        // A full-width comma is two bytes in code page 936 and is cut blindly.
        {"full-width comma", "L1\xA3\xACL2", {1, 1}},
        {"design-time melody",
         "L1,L2,L3,L4,L5,L6,L7,M1,M2,M3,M3,M5,M6,M7,H1,H2,H3,H4,H5,H6,H7,",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
    };
    return cases;
}

} // namespace

TEST_CASE("NoteCode: octave letter and degree") {
    struct Case {
        std::string token;
        std::int32_t code;
    };
    const Case cases[] = {
        {"L1", 1},
        {"L2", 2},
        {"L3", 3},
        {"L4", 4},
        {"L5", 5},
        {"L6", 6},
        {"L7", 7},
        {"M1", 8},
        {"M2", 9},
        {"M3", 10},
        {"M4", 11},
        {"M5", 12},
        {"M6", 13},
        {"M7", 14},
        {"H1", 15},
        {"H2", 16},
        {"H3", 17},
        {"H4", 18},
        {"H5", 19},
        {"H6", 20},
        {"H7", 21},
        {"L0", 0},
        {"H9", 23},
        {"Lx", 0},
        {"Hx", 14},
        {"l1", 1},
        {"h7", 1},
        {"X5", 1},
        {"H", 14},
        {"L", 0},
        {"M", 7},
        {"5", 1},
        // The lead byte of a full-width form is no digit on its own.
        {"H\xA3", 14},
    };
    for (const Case& c : cases) {
        CAPTURE(c.token);
        CHECK(NoteCode(c.token) == c.code);
    }
}

TEST_CASE("melodies are cut into codes every three bytes") {
    for (const PlaybackCase& c : PlaybackCases()) {
        CAPTURE(c.name);
        CHECK(MelodyCodes(c.melody) == c.codes);
    }
}

// Without a board: the order of sends and pauses, as the player asks for them.
TEST_CASE("each note is sent, then paused for; the closing 0 is not paused for") {
    for (const PlaybackCase& c : PlaybackCases()) {
        CAPTURE(c.name);
        std::vector<std::string> events;
        PlayMelodyText(
            c.melody,
            [&](std::string_view bytes) {
                REQUIRE(bytes.size() == 4);
                events.push_back("send " + std::to_string(DecodeCodes(bytes).front()));
                return true;
            },
            [&](std::chrono::milliseconds d) {
                events.push_back("pause " + std::to_string(d.count()));
            });
        std::vector<std::string> expected;
        for (std::int32_t code : c.codes) {
            expected.push_back("send " + std::to_string(code));
            expected.push_back("pause 500");
        }
        expected.push_back("send 0");
        CHECK(events == expected);
    }
}

TEST_CASE("a closed link still paces the melody") {
    ProgramFixture f;
    f.program.SetDiagnosticSink([](const std::string&) {});
    f.window.melody = "L1,L2,L3,L4,L5,L6,L7,M1,M2,M3,M3,M5,M6,M7,H1,H2,H3,H4,H5,H6,H7,";
    f.program.PlayMelody();
    CHECK(f.pauses == std::vector<std::chrono::milliseconds>(21, 500ms));
    CHECK(f.window.melodyReads == 1);
}

#ifndef _WIN32

namespace {

// A program and a pty board at COM19. The pause records, and lets each note reach the
// board before it returns, as the real pause would.
struct PlayerFixture : BoardFixture {
    PtyBoard board{dir.Path(), 19};
    // Bytes the board had received when each pause began.
    std::vector<std::size_t> receivedAtPause;

    PlayerFixture() {
        state.pause = [this](std::chrono::milliseconds d) {
            pauses.push_back(d);
            if (Link().IsOpen())
                board.WaitForBytes(4 * pauses.size(), 2s);
            receivedAtPause.push_back(board.ReceivedCount());
        };
    }

    std::string Received() const { return BytesOf(board.ReceivedBytes()); }

    // Writes a code no melody sends and waits until the board has `before` bytes and the
    // marker: whatever the player wrote has then reached the board, nothing later can come.
    bool SendMarker(std::size_t before) {
        return Link().Send("\xFF\xFF\xFF\xFF") && board.WaitForBytes(before + 4, 5s);
    }
};

} // namespace

TEST_CASE("the board receives each note before its pause, and the closing 0 last") {
    for (const PlaybackCase& c : PlaybackCases()) {
        CAPTURE(c.name);
        PlayerFixture f;
        REQUIRE(f.Connect());
        f.window.melody = c.melody;
        f.program.PlayMelody();
        REQUIRE(f.SendMarker(4 * (c.codes.size() + 1)));

        std::vector<std::int32_t> expected = c.codes;
        expected.push_back(0);
        expected.push_back(-1); // the marker
        const std::string received = f.Received();
        CHECK(received.size() == 4 * expected.size());
        CHECK(DecodeCodes(received) == expected);
        // One 500 ms pause after every note, the last one included, none for the closing 0.
        CHECK(f.pauses == std::vector<std::chrono::milliseconds>(c.codes.size(), 500ms));
        std::vector<std::size_t> onTheWire;
        for (std::size_t i = 1; i <= c.codes.size(); ++i)
            onTheWire.push_back(4 * i);
        CHECK(f.receivedAtPause == onTheWire);
        CHECK(f.window.melodyReads == 1);
    }
}

TEST_CASE("a closed link sends nothing but still paces") {
    PlayerFixture f;
    f.window.melody = "L1,L2,L3";
    f.program.PlayMelody();
    CHECK(f.pauses == std::vector<std::chrono::milliseconds>(3, 500ms));
    CHECK(f.receivedAtPause == std::vector<std::size_t>(3, 0));
    // Connected afterwards, the marker is the first thing the board sees.
    REQUIRE(f.Connect());
    REQUIRE(f.SendMarker(0));
    CHECK(f.Received() == "\xFF\xFF\xFF\xFF");
}

TEST_CASE("the melody box is read once: edits during playback have no effect") {
    PlayerFixture f;
    REQUIRE(f.Connect());
    f.window.melody = "L1,L2,L3";
    const Pause record = f.state.pause;
    f.state.pause = [&](std::chrono::milliseconds d) {
        f.window.melody = "H7,H7,H7,H7";
        record(d);
    };
    f.program.PlayMelody();
    REQUIRE(f.SendMarker(16));
    CHECK(DecodeCodes(f.Received()) == std::vector<std::int32_t>{1, 2, 3, 0, -1});
    CHECK(f.pauses.size() == 3);
    CHECK(f.window.melodyReads == 1);
}

#endif
