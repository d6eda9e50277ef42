// The melody as the computer sounds it for 测试音乐 without a board.

#include "CoreFixture.h"
#include "Pitch.h"
#include "RecordingSpeaker.h"
#include "sound/NoteSound.h"
#include "sound/PlayerThread.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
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

// A stream read to its end in pieces of the given sizes, taken in turn (the last one
// repeats), each piece checked to be full unless the melody has ended.
std::vector<std::int16_t> ReadInPieces(MelodyStream& stream,
                                       const std::vector<std::size_t>& sizes) {
    std::vector<std::int16_t> all;
    for (std::size_t turn = 0;; ++turn) {
        std::vector<std::int16_t> piece(sizes[std::min(turn, sizes.size() - 1)]);
        const std::size_t n = stream.Fill(piece);
        if (n == 0)
            break;
        CHECK((n == piece.size() || stream.Done()));
        all.insert(all.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return all;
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

TEST_CASE("the stream gives RenderMelody's samples in pieces of any size") {
    // Tones next to tones, silences next to tones, and codes the board does not sound.
    const std::vector<std::int32_t> codes = {1, 12, 0, 21, 22, -1, 8, 8};
    for (const int rate : {kRate, 8000, 44100}) {
        CAPTURE(rate);
        const std::vector<std::int16_t> whole = RenderMelody(codes, rate);
        const std::size_t note = whole.size() / codes.size();
        // Pieces that end inside a note, on a note's last sample, on its first, across
        // several notes, and larger than the melody; then a mix of sizes.
        std::vector<std::vector<std::size_t>> plans = {
            {1}, {7}, {1000}, {note - 1}, {note}, {note + 1}, {3 * note}, {whole.size() + 5},
        };
        std::vector<std::size_t> mixed;
        for (std::uint32_t x = 12345; mixed.size() < 200;) {
            x = x * 1103515245u + 12345u;
            mixed.push_back(1 + (x >> 8) % 5000);
        }
        plans.push_back(mixed);
        for (const auto& plan : plans) {
            CAPTURE(plan.front());
            MelodyStream stream(codes, rate);
            CHECK(stream.SampleRate() == rate);
            CHECK_FALSE(stream.Done());
            // An empty piece takes nothing from the melody.
            CHECK(stream.Fill({}) == 0);
            CHECK_FALSE(stream.Done());
            CHECK(ReadInPieces(stream, plan) == whole);
            CHECK(stream.Done());
            std::int16_t after[4] = {1, 1, 1, 1};
            CHECK(stream.Fill(after) == 0);
        }
    }
    MelodyStream none({}, kRate);
    CHECK(none.Done());
    std::int16_t piece[8]{};
    CHECK(none.Fill(piece) == 0);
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

TEST_CASE("测试音乐 without a board hands the speaker the codes and returns at once") {
    ProgramFixture f;
    RecordingSpeaker speaker;
    Program program(f.state, f.window, {}, &speaker);
    struct Row {
        const char* name;
        Text melody;
        std::vector<std::int32_t> codes;
    };
    // The box holds at most 32767 characters; two-byte characters make up to 65534 bytes,
    // and every three bytes are a note.
    std::string full;
    for (int i = 0; i < 16000; ++i)
        full += i % 4 == 0 ? "M5," : "\xD2\xF4"; // 音 in code page 936
    // Nine bytes a round: "M5," then three 音 cut blindly into two entries that are no notes.
    std::vector<std::int32_t> fullCodes;
    for (int round = 0; round < 4000; ++round)
        fullCodes.insert(fullCodes.end(), {12, 1, 1});
    const std::vector<Row> rows = {
        {"notes and a code the board does not sound", "L1,M5,L0,", {1, 12, 0}},
        {"nothing", "", {}},
        {"a full box", full, fullCodes},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        speaker.played.clear();
        f.window.melody = row.melody;
        program.TestMelody();
        program.TestMelody(); // a second click starts it over: the speaker gets it afresh
        REQUIRE(speaker.played.size() == 2);
        CHECK(speaker.played[0] == row.codes);
        CHECK(speaker.played[1] == row.codes);
    }
    // Nothing held the UI thread, and the chime's memory is untouched.
    CHECK(f.pauses.empty());
    CHECK(f.state.lastChimeHour == 0);
}

namespace {

// A player that plays until it is asked to stop, or, when `deaf`, until the test lets it go:
// an output that does not answer.
class HeldPlayer final : public MelodyPlayer {
public:
    explicit HeldPlayer(bool deaf) : deaf_(deaf) {}
    void Sound() override {
        std::unique_lock lock(mutex_);
        started_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_ || (stopAsked_ && !deaf_); });
        ended_ = true;
        changed_.notify_all();
    }
    void AskToStop() override {
        const std::lock_guard lock(mutex_);
        stopAsked_ = true;
        changed_.notify_all();
    }
    void Release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool WaitStarted() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return started_; });
    }
    bool Ended() {
        const std::lock_guard lock(mutex_);
        return ended_;
    }
    bool WaitEnded() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return ended_; });
    }

private:
    const bool deaf_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false, stopAsked_ = false, released_ = false, ended_ = false;
};

} // namespace

TEST_CASE("a speaker's player stops when asked, and one that does not answer is left behind") {
    using Clock = std::chrono::steady_clock;
    PlayerThread players;
    auto first = std::make_shared<HeldPlayer>(false);
    players.Start(first);
    REQUIRE(first->WaitStarted());
    // A second melody stops the first one and waits for it.
    auto deaf = std::make_shared<HeldPlayer>(true);
    players.Start(deaf);
    CHECK(first->Ended());
    REQUIRE(deaf->WaitStarted());
    // This one does not answer: the wait is bounded, and the player is left to itself.
    const auto asked = Clock::now();
    CHECK_FALSE(players.Stop());
    const auto waited = Clock::now() - asked;
    CHECK(waited >= std::chrono::milliseconds(450));
    CHECK(waited < std::chrono::seconds(10));
    CHECK_FALSE(deaf->Ended());
    // A new melody still plays, and the one left behind ends once its output answers.
    auto next = std::make_shared<HeldPlayer>(false);
    players.Start(next);
    REQUIRE(next->WaitStarted());
    deaf->Release();
    CHECK(players.Stop());
    CHECK(next->Ended());
    CHECK(deaf->WaitEnded());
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
    ProgramFixture f;
    f.state.ports.portDir = dir.Path();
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
