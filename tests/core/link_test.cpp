// The serial link and the 连接 command: port paths, settings, opening, sending and receiving,
// against pty boards published as COMn.

#include "serial/PortPath.h"
#include "serial/SerialLink.h"

#include <doctest/doctest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <string>

using namespace horavox;
using namespace std::chrono_literals;

TEST_CASE("COMn is reached through the device path of its number") {
    const struct {
        const char* name;
        std::int32_t number;
        const char* dir;
        const char* path;
    } rows[] = {
#ifdef _WIN32
        {"COM1", 1, nullptr, "\\\\.\\COM1"},
        {"COM19", 19, nullptr, "\\\\.\\COM19"},
        {"COM200, a port folder means nothing here", 200, "C:\\ports", "\\\\.\\COM200"},
#else
        {"COM1", 1, nullptr, "/dev/ttyS0"},
        {"COM32", 32, nullptr, "/dev/ttyS31"},
        {"COM33", 33, nullptr, "/dev/ttyUSB0"},
        {"COM64", 64, nullptr, "/dev/ttyUSB31"},
        {"COM65", 65, nullptr, "/dev/ttyACM0"},
        {"COM96", 96, nullptr, "/dev/ttyACM31"},
        {"COM97 has no device", 97, nullptr, ""},
        {"an empty port folder is none", 5, "", "/dev/ttyS4"},
        {"port folder", 19, "/tmp/ports", "/tmp/ports/com19"},
        {"port folder with slash", 7, "/tmp/ports/", "/tmp/ports/com7"},
        {"port folder beyond 96", 200, "/p", "/p/com200"},
#endif
    };
    for (const auto& r : rows) {
        SUBCASE(r.name) {
            CHECK(PortDevicePath(r.number, r.dir ? r.dir : "") == r.path);
        }
    }
}

TEST_CASE("the link starts with the design-time settings and clamps what it is given") {
    SerialLink link;
    CHECK_FALSE(link.IsOpen());
    CHECK(link.PortNumber() == 1);
    CHECK(link.BaudRate() == 9600);
    CHECK(link.StopBits() == 1);
    CHECK(link.DataBits() == 8);
    CHECK_FALSE(link.ParityCheck());
    CHECK(link.IoTimeout() == 1000ms);
    const struct {
        std::int32_t in, port, baud, stop;
    } rows[] = {
        {0, 1, 0, 1}, {-3, 1, 0, 1}, {1, 1, 1, 1},         {2, 2, 2, 2},
        {3, 3, 3, 3}, {4, 4, 4, 3},  {INT32_MIN, 1, 0, 1}, {INT32_MAX, INT32_MAX, INT32_MAX, 3}};
    for (const auto& r : rows) {
        CAPTURE(r.in);
        link.SetPortNumber(r.in);
        link.SetBaudRate(r.in);
        link.SetStopBits(r.in);
        CHECK(link.PortNumber() == r.port);
        CHECK(link.BaudRate() == r.baud);
        CHECK(link.StopBits() == r.stop);
    }
    link.SetParityCheck(true);
    CHECK(link.ParityCheck());
    // Setting only stores: nothing was opened.
    CHECK_FALSE(link.IsOpen());
}

#ifndef _WIN32

#include "BoardFixture.h"
#include "Waiting.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <termios.h>

using namespace horavox::testing;

TEST_CASE_FIXTURE(BoardFixture, "the design-time texts open COM19 at 9600 baud, 8N1") {
    PtyBoard board(dir.Path(), 19);
    program.ConnectDevice();
    REQUIRE(Link().IsOpen());
    CHECK(Link().DevicePath() == board.LinkPath());
    const termios tio = board.SlaveSettings();
    CHECK((tio.c_cflag & CSIZE) == tcflag_t(CS8));
    CHECK((tio.c_cflag & PARENB) == tcflag_t(0));
    CHECK((tio.c_cflag & CSTOPB) == tcflag_t(0));
    CHECK((tio.c_cflag & CRTSCTS) == tcflag_t(0));
    CHECK((tio.c_cflag & CREAD) != 0);
    CHECK((tio.c_cflag & CLOCAL) != 0);
    CHECK((tio.c_iflag & (IXON | IXOFF | IXANY | INPCK)) == tcflag_t(0));
    CHECK((tio.c_lflag & (ICANON | ECHO | ISIG)) == tcflag_t(0));
    CHECK((tio.c_oflag & OPOST) == tcflag_t(0));
    CHECK(cfgetospeed(&tio) == speed_t(B9600));
    CHECK(cfgetispeed(&tio) == speed_t(B9600));
    CHECK(diagnostics.empty());
    // Nothing has arrived yet: the labels keep their design-time caption.
    CHECK(window.timeCaption == kPleaseConnect);
    CHECK(window.temperatureCaption == kPleaseConnect);
}

TEST_CASE_FIXTURE(BoardFixture, "port and baud texts reach the link as the reading rules give") {
    // Code page 936 bytes as the boxes hold them. Boards sit at COM1, COM7 and COM19.
    struct Row {
        const char* name;
        Text port, baud;
        std::int32_t portNumber, baudRate;
        bool opens;
    };
    static const std::vector<Row> rows = [] {
        const Text mb(1 << 20, '9');
        return std::vector<Row>{
            {"leading blank", " 7", "9600", 7, 9600, true},
            {"trailing letters", "7abc", "9600", 7, 9600, true},
            // "７", "　１９" and "　９６００" (U+3000 is the ideographic space)
            {"full-width digit", "\xA3\xB7", "9600", 7, 9600, true},
            {"ideographic space and full-width digits", "\xA1\xA1\xA3\xB1\xA3\xB9",
             "\xA1\xA1\xA3\xB9\xA3\xB6\xA3\xB0\xA3\xB0", 19, 9600, true},
            {"ideographic space and tab", "\xA1\xA1\t\xA3\xB1\xA3\xB9", "\t9600", 19, 9600, true},
            {"zero", "0", "9600", 1, 9600, true},
            {"negative", "-3", "9600", 1, 9600, true},
            {"letters only", "abc", "9600", 1, 9600, true},
            {"empty port", "", "9600", 1, 9600, true},
            // "－１９" and "＋９６００"
            {"full-width signs", "\xA3\xAD\xA3\xB1\xA3\xB9",
             "\xA3\xAB\xA3\xB9\xA3\xB6\xA3\xB0\xA3\xB0", 1, 9600, true},
            // "1９x" and "９6０0"
            {"mixed widths", "1\xA3\xB9x", "\xA3\xB9\x36\xA3\xB0\x30", 19, 9600, true},
            // "端口19" and "九六〇〇"
            {"Chinese", "\xB6\xCB\xBF\xDA\x31\x39", "\xBE\xC5\xC1\xF9\xA9\x96\xA9\x96", 1, 0,
             false},
            // "1", NUL, "9" and "96", NUL, "00": reading stops at the NUL
            {"NUL inside", Text("1\x00\x39", 3), Text("96\x00\x30\x30", 5), 1, 96, true},
            {"signs only", "+-", "--9600", 1, 0, false},
            {"just inside 32 bits", "2147483647", "+0009600", INT32_MAX, 9600, false},
            {"just past 32 bits", "2147483648", "4294967296", INT32_MAX, INT32_MAX, false},
            {"negative overflow", "-2147483649", "-99999999999999999999", 1, 0, false},
            {"1 MB of nines", mb, mb, INT32_MAX, INT32_MAX, false},
            {"1 MB of letters", Text(1 << 20, 'x'), Text(1 << 20, 'x'), 1, 0, false},
            {"1 MB of noise after the numbers", "19," + Noise(1 << 20, 7),
             "9600;" + Noise(1 << 20, 8), 19, 9600, true},
            {"1 MB of blanks before the numbers", Text(1 << 20, ' ') + "19",
             Text(1 << 20, '\t') + "9600", 19, 9600, true},
        };
    }();
    for (const Row& row : rows) {
        SUBCASE(row.name) {
            PtyBoard com1(dir.Path(), 1);
            PtyBoard com7(dir.Path(), 7);
            PtyBoard com19(dir.Path(), 19);
            Connect(row.port, row.baud);
            CHECK(Link().PortNumber() == row.portNumber);
            CHECK(Link().BaudRate() == row.baudRate);
            CHECK(Link().StopBits() == 1);
            CHECK_FALSE(Link().ParityCheck());
            CHECK(Link().DevicePath() == PortPath(row.portNumber));
            REQUIRE(Link().IsOpen() == row.opens);
            if (row.opens) {
                CHECK(diagnostics.empty());
                PtyBoard& board = row.portNumber == 1 ? com1 : row.portNumber == 7 ? com7 : com19;
                REQUIRE(board.Send(TimeBytes(12, 34)));
                CHECK(ShowsTime("12:34"));
            } else {
                REQUIRE(diagnostics.size() == 1);
                CHECK(Contains(diagnostics.front(), "COM" + std::to_string(row.portNumber)));
                CHECK(window.captionsSet == 0);
            }
        }
    }
}

TEST_CASE_FIXTURE(BoardFixture, "连接 again closes the open port before it opens the next") {
    PtyBoard com5(dir.Path(), 5);
    PtyBoard com6(dir.Path(), 6);
    Connect("5");
    REQUIRE(Link().IsOpen());
    // The same port again: only a close before the open lets the exclusive open succeed.
    Connect("5");
    REQUIRE(Link().IsOpen());
    Connect("6");
    REQUIRE(Link().IsOpen());
    CHECK(Link().DevicePath() == com6.LinkPath());
    // COM5 is free again for anyone else, and the bytes of COM6 reach the window.
    SerialLink other({}, state.ports);
    other.SetPortNumber(5);
    CHECK(other.Open());
    REQUIRE(com6.Send(TimeBytes(6, 6)));
    CHECK(ShowsTime("06:06"));
    CHECK(diagnostics.empty());
}

TEST_CASE_FIXTURE(BoardFixture, "Send on a closed link writes nothing, on an open one it writes") {
    PtyBoard board(dir.Path(), 3);
    SerialLink link({}, state.ports);
    CHECK_FALSE(link.Send("abcd"));
    CHECK_FALSE(link.Send({}));
    link.SetPortNumber(3);
    REQUIRE(link.Open());
    CHECK(link.Send({}));
    CHECK(link.Send(std::string_view("\x01\x00\x00\x00", 4)));
    REQUIRE(board.WaitForBytes(4, 10s));
    CHECK(BytesOf(board.ReceivedBytes()) == std::string("\x01\x00\x00\x00", 4));
    link.Close();
    CHECK_FALSE(link.IsOpen());
    CHECK_FALSE(link.Send("x"));
    // A marker behind them: anything the closed link had written would come before it.
    REQUIRE(WriteToLine(board, "\xFF"));
    REQUIRE(board.WaitForBytes(5, 10s));
    CHECK(BytesOf(board.ReceivedBytes()) == std::string("\x01\x00\x00\x00\xFF", 5));
}

TEST_CASE_FIXTURE(BoardFixture, "every byte value reaches the window once, in order") {
    PtyBoard board(dir.Path(), 19);
    RecordDelivered();
    program.ConnectDevice();
    REQUIRE(Link().IsOpen());
    std::string every(256, '\0');
    for (int i = 0; i < 256; ++i)
        every[static_cast<std::size_t>(i)] = static_cast<char>(i);
    // Every byte value once, then a clock and a temperature; the last byte of a field wins.
    const std::string status = "\x31\x42\x53\x61\x65\x02\x15\x26";
    REQUIRE(board.Send(every + status));
    REQUIRE(PumpUntil([&] { return delivered.size() >= 256 + status.size(); }, 10s));
    CHECK(delivered == every + status);
    CHECK(window.timeCaption == "12:35");
    CHECK(window.temperatureCaption == "25.6\xA1\xE6");
    CHECK(state.deviceClock.minuteOnes == 5);
}

TEST_CASE_FIXTURE(BoardFixture,
                  "a port that cannot be opened leaves the link closed and says so once") {
    struct Row {
        const char* name;
        Text port, baud;
        const char* entry; // what the port folder holds as com<port>
        const char* reason;
    };
    const Row rows[] = {
        {"a port that does not exist", "40", "9600", "", "No such file or directory"},
        {"a board unplugged for good", "41", "9600", "dangling link", "No such file"},
        {"a file that is no port", "42", "9600", "file", "not a serial port"},
        {"a folder", "43", "9600", "folder", "Is a directory"},
        {"no device mapped", "97", "9600", "no port folder", "no device is mapped"},
        {"a port in use by another link", "19", "9600", "busy", "in use"},
        {"baud 0", "19", "0", "", "baud rate 0 is not supported"},
        {"baud of letters", "19", "fast", "", "baud rate 0 is not supported"},
        {"empty baud", "19", "", "", "baud rate 0 is not supported"},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name) {
            PtyBoard board(dir.Path(), 19);
            const std::string path = dir.Path() + "/com" + row.port;
            const std::string entry = row.entry;
            auto holder = std::make_unique<SerialLink>(std::function<void()>{}, state.ports);
            if (entry == "dangling link") {
                REQUIRE(::symlink("/dev/horavox-no-such-device", path.c_str()) == 0);
            } else if (entry == "file") {
                std::ofstream(path) << "not a tty\n";
            } else if (entry == "folder") {
                REQUIRE(std::filesystem::create_directory(path));
            } else if (entry == "no port folder") {
                state.ports.portDir.clear();
            } else if (entry == "busy") {
                holder->SetPortNumber(19);
                REQUIRE(holder->Open());
            }
            const std::size_t fds = OpenDescriptors();
            Connect(row.port, row.baud);
            state.ports.portDir = dir.Path();

            CHECK_FALSE(Link().IsOpen());
            CHECK_FALSE(Link().Send("abcd"));
            // The window says nothing; one line names the port and the reason.
            CHECK(window.captionsSet == 0);
            CHECK(window.timeCaption == kPleaseConnect);
            CHECK(window.temperatureCaption == kPleaseConnect);
            REQUIRE(diagnostics.size() == 1);
            CAPTURE(diagnostics.front());
            CHECK(Contains(diagnostics.front(), "COM" + row.port));
            CHECK(Contains(diagnostics.front(), row.reason));
            // A failed open leaves nothing behind: no descriptor, no lock file of its own.
            CHECK(OpenDescriptors() == fds);
            if (entry == "busy") {
                // The first link keeps working.
                CHECK(holder->IsOpen());
                CHECK(holder->Send("ok"));
                CHECK(board.WaitForBytes(2, 10s));
                holder.reset();
            }
            CHECK(OwnLockFiles().empty());
            if (entry == "dangling link" || entry == "file" || entry == "folder")
                std::filesystem::remove(path);

            // The program goes on as before and connects to a port that works.
            Connect("19", "9600");
            REQUIRE(Link().IsOpen());
            REQUIRE(board.Send(TimeBytes(7, 7)));
            CHECK(ShowsTime("07:07"));
            CHECK(diagnostics.size() == 1);
        }
    }
}

TEST_CASE_FIXTURE(
    BoardFixture,
    "a burst while the UI thread is held is all delivered before a tick reads the clock") {
    PtyBoard board(dir.Path(), 19);
    RecordDelivered();
    window.melody = "L1";
    program.ConnectDevice();
    REQUIRE(Link().IsOpen());
    // 64 KiB, far more than the line's own buffer holds and four delivery slices, sent while
    // the UI thread does nothing else. Selectors 7..15 name no field; the burst ends with
    // the time 07:00, a full hour, so a tick that looked at the clock too early or too late
    // would show in when the melody starts.
    std::string burst;
    for (std::size_t i = 0; i < 64 * 1024 - 4; ++i)
        burst.push_back(static_cast<char>(0x70 | (i % 16)));
    burst += TimeBytes(7, 0);
    REQUIRE(burst.size() == 65536);
    bool sent = false;
    std::thread sender([&] { sent = board.Send(burst); });
    // The UI thread is held: it neither answers wake-ups nor delivers; the reader queues.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (Link().Queued() < burst.size() && std::chrono::steady_clock::now() < deadline)
        wakeups.WaitPast(wakeups.Count(), 50ms);
    sender.join();
    REQUIRE(sent);
    REQUIRE(Link().Queued() == burst.size());
    CHECK(delivered.empty());
    CHECK(window.timeCaption == kPleaseConnect);
    // Each tick decodes one slice of 16 KiB in order; the ticks that leave some behind pass
    // without looking at the clock, and the one that catches up plays the melody.
    for (std::size_t tick = 1; tick <= 3; ++tick) {
        CAPTURE(tick);
        program.CheckHourlyChime();
        CHECK(delivered.size() == tick * 16384);
        CHECK(pauses.empty());
    }
    program.CheckHourlyChime();
    CHECK(delivered == burst);
    CHECK(window.timeCaption == "07:00");
    CHECK(Link().Queued() == 0);
    CHECK(pauses.size() == 1);
    CHECK(state.lastChimeHour == 7);
}

#endif // _WIN32
