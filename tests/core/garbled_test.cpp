// Whether what arrives looks like the board's reports, judged on the streams a user really
// gets: the board's own, a flipped bit now and then, the board's 9600-baud line as a
// receiver at another rate decodes it (tools/UartLine.h), another device's text.

#include "BoardClock.h"
#include "Nmea.h"
#include "UartLine.h"
#include "program/CodeWatch.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace horavox;
using namespace horavox::board;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kStart = 6 * 3600 + 59 * 60 + 40; // 06:59:40

// `count` one-second reports of the board from 06:59:40, as sent at 9600 baud.
std::vector<Bytes> Reports(int count) {
    std::vector<Bytes> reports;
    for (int i = 0; i < count; ++i) {
        const auto status = StatusBytes(kStart + i, 256);
        reports.emplace_back(status.begin(), status.end());
    }
    return reports;
}

// The same reports as a receiver at `baud` takes them off the board's 9600-baud line.
std::vector<Bytes> ReceivedAt(const std::vector<Bytes>& reports, int baud) {
    std::vector<Bytes> received;
    for (const Bytes& report : reports) {
        Bytes bytes;
        for (const UartFrame& frame : ReceiveAtBaud(report, 9600, baud))
            bytes.push_back(frame.byte);
        received.push_back(bytes);
    }
    return received;
}

// Feeds the reports in order; the report (counted from 1) during which the line first looks
// wrong, if it does.
std::optional<int> FirstWrongReport(CodeWatch& watch, const std::vector<Bytes>& reports) {
    for (std::size_t r = 0; r < reports.size(); ++r) {
        for (std::uint8_t b : reports[r]) {
            watch.Note(b);
            if (watch.LooksWrong())
                return static_cast<int>(r) + 1;
        }
    }
    return std::nullopt;
}

} // namespace

TEST_CASE("the board's own stream never looks wrong; another rate or another device soon does") {
    std::vector<Bytes> flipped = Reports(60);
    // One byte in a hundred with a bit flipped into none of the board's codes.
    int n = 0;
    for (Bytes& report : flipped) {
        for (std::uint8_t& b : report) {
            if (++n % 100 == 0)
                b = static_cast<std::uint8_t>(b | 0x80);
        }
    }
    std::vector<Bytes> nmea;
    for (int i = 0; i < 4; ++i) {
        const std::string sentence = NmeaSentence(kStart + i);
        nmea.emplace_back(sentence.begin(), sentence.end());
    }
    struct Row {
        const char* name;
        std::vector<Bytes> reports;
        std::optional<int> wrongBy; // the report by which it must look wrong; none: never
    };
    const Row rows[] = {
        {"the board at 9600", Reports(60), std::nullopt},
        {"one corrupt byte in a hundred", flipped, std::nullopt},
        {"read at 4800", ReceivedAt(Reports(10), 4800), 4},
        {"read at 19200", ReceivedAt(Reports(10), 19200), 4},
        {"read at 57600", ReceivedAt(Reports(10), 57600), 4},
        {"read at 115200", ReceivedAt(Reports(10), 115200), 4},
        {"a GPS receiver's sentences", nmea, 1},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        CodeWatch watch;
        const std::optional<int> wrong = FirstWrongReport(watch, row.reports);
        if (!row.wrongBy) {
            CHECK_FALSE(wrong.has_value());
            continue;
        }
        REQUIRE(wrong.has_value());
        CHECK(*wrong <= *row.wrongBy);
    }
}

TEST_CASE("the line looks right again after 64 of the board's codes in a row") {
    CodeWatch watch;
    REQUIRE(FirstWrongReport(watch, ReceivedAt(Reports(4), 115200)).has_value());
    // Back at the right rate: 63 codes are not yet enough, the 64th is.
    const std::vector<Bytes> right = Reports(10);
    int codes = 0;
    for (const Bytes& report : right) {
        for (std::uint8_t b : report) {
            watch.Note(b);
            ++codes;
            if (codes < 64)
                CHECK(watch.LooksWrong());
        }
    }
    CHECK_FALSE(watch.LooksWrong());
    CHECK(watch.Errors() == LineErrors{});

    // The driver's framing errors alone tell, and wait for 64 codes after them too.
    watch.Note(LineErrors{3, 0, 0});
    CHECK(watch.LooksWrong());
    CHECK(watch.Errors() == LineErrors{3, 0, 0});
    for (int i = 0; i < 63; ++i)
        watch.Note(std::uint8_t{0x31});
    CHECK(watch.LooksWrong());
    watch.Note(std::uint8_t{0x31});
    CHECK_FALSE(watch.LooksWrong());
}
