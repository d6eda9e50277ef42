#pragma once

// A program whose COMn are pty boards in a port folder of its own. POSIX only.

#include "BoardSupport.h"
#include "ByteObserver.h"
#include "CoreFixture.h"
#include "serial/SerialLink.h"

#include <doctest/doctest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace horavox::testing {

struct BoardFixture : ProgramFixture {
    TempPortDir dir;
    // The link's one-line diagnostics, in order.
    std::vector<std::string> diagnostics;
    // Every byte raised as ByteReceived, in order, once RecordDelivered has been called.
    std::string delivered;

    BoardFixture() {
        state.ports.portDir = dir.Path();
        program.SetDiagnosticSink([this](const std::string& line) { diagnostics.push_back(line); });
    }
    ~BoardFixture() {
        program.Shutdown();
        // A closed link gives its lock files back.
        CHECK(OwnLockFiles().empty());
    }
    BoardFixture(const BoardFixture&) = delete;
    BoardFixture& operator=(const BoardFixture&) = delete;

    SerialLink& Link() { return program.Link(); }

    // The user types the two numbers and clicks 连接; true if the link opened.
    bool Connect(const Text& port = "19", const Text& baud = "9600") {
        window.port = port;
        window.baud = baud;
        program.ConnectDevice();
        return Link().IsOpen();
    }

    std::string PortPath(int number) const { return dir.Path() + "/com" + std::to_string(number); }

    // Lets the UI thread run until the time label reads `caption`.
    bool ShowsTime(const Text& caption,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return PumpUntil([&] { return window.timeCaption == caption; }, timeout);
    }

    // Keeps the program's handler and records each byte behind it.
    void RecordDelivered() {
        recorder_.emplace(
            Link(), [this](std::int32_t value) { delivered.push_back(static_cast<char>(value)); });
    }

private:
    std::optional<ByteObserver> recorder_;
};

} // namespace horavox::testing
