// The link against real USB-serial drivers: the program's core (Program, SerialLink and its
// POSIX port, no window) on an FTDI adapter (ftdi_sio, QEMU's usb-serial, its board played
// by driver_host on the host), on a CDC ACM device (cdc_acm, a dummy_hcd gadget whose board
// is played by a child process on the gadget's tty) and on the chips of cheap boards, each
// a FunctionFS gadget of ours on dummy_hcd bound by its real driver: CH340 (ch341), CP2102
// (cp210x), PL2303 (pl2303) and FT232R (ftdi_sio); and beside it, other programs that open
// the port it holds: a prober of ours, and Debian's brltty probing for a braille display.
// scripts/test-drivers runs it as the guest's init job:
//
//   driver_test [--ftdi CONTROL_PORT] [--acm GADGET_DIR] [--chip NAME=UDC ...]
//               [--brltty PROGRAM]
//
// Each scenario prints "ok <scenario> <adapter> <ms>" or "not ok ..." and the reasons.

#include "BoardClock.h"
#include "BoardServer.h"
#include "ChipGadget.h"
#include "HolderProcess.h"
#include "LineState.h"
#include "ProgramFixture.h"
#include "Waiting.h"

#include "program/Controls.h"
#include "program/LinkHealth.h"
#include "program/PortWords.h"
#include "program/Program.h"
#include "program/ProgramState.h"
#include "program/WindowLayout.h"
#include "serial/PortList.h"
#include "serial/SerialLink.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace horavox;
using namespace horavox::drivers;
using horavox::testing::Contains;
using horavox::testing::WaitUntil;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// A check that failed ends nothing; a requirement that failed ends the scenario.
struct ScenarioStopped {};

class Checks {
public:
    void Check(bool ok, const std::string& what) {
        if (!ok)
            failures_.push_back(what);
    }
    void Require(bool ok, const std::string& what) {
        Check(ok, what);
        if (!ok)
            throw ScenarioStopped{};
    }
    void Note(const std::string& line) { notes_.push_back(line); }
    const std::vector<std::string>& Failures() const { return failures_; }
    const std::vector<std::string>& Notes() const { return notes_; }

private:
    std::vector<std::string> failures_;
    std::vector<std::string> notes_;
};

std::string Join(const std::vector<std::int32_t>& codes) {
    std::string text = "{";
    for (std::size_t i = 0; i < codes.size(); ++i)
        text += (i ? ", " : "") + std::to_string(codes[i]);
    return text + "}";
}

std::string Hex(const std::string& bytes) {
    std::string text;
    char hex[4];
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, "%02x ", c);
        text += hex;
    }
    return text;
}

long long Ms(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Whether a tty that has just come can be opened: its node appears a moment before the
// kernel lets it be opened (ENXIO meanwhile), as any program that watches /dev sees.
bool Openable(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno != ENOENT && errno != ENXIO && errno != ENODEV;
}

// Descriptors of this process that lead to `device`, also once its node is deleted.
int DescriptorsOn(const std::string& device) {
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code ignored;
        const std::string target = fs::read_symlink(entry.path(), ignored).string();
        if (target == device || target == device + " (deleted)")
            ++count;
    }
    return count;
}

std::size_t Threads() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

Clock::duration CpuTime() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto of = [](const timeval& tv) {
        return std::chrono::seconds(tv.tv_sec) + std::chrono::microseconds(tv.tv_usec);
    };
    return of(usage.ru_utime) + of(usage.ru_stime);
}

// The status bytes of a report, as the board sends them.
std::string ReportBytes(const std::string& time, const std::string& temperature) {
    const auto bytes =
        board::StatusBytes(*board::ParseTimeOfDay(time), *board::ParseTemperature(temperature));
    return std::string(bytes.begin(), bytes.end());
}

// "25.6℃" as the label shows it, in code page 936.
Text TemperatureCaption(const std::string& temperature) {
    return Text(temperature) + "\xA1\xE6";
}

// "14:02:11", the local time of day as the window shows when a line was lost.
std::string LocalTimeOfDay(std::time_t t) {
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// One run of the program against one adapter, as a user would have it: a window, the
// program-wide values and the link, kept across the scenarios, with what the link said on
// standard error and the bytes it delivered.
struct Session : testing::ProgramFixture {
    std::vector<std::string> diagnostics;
    std::string delivered;

    Session() {
        program.SetDiagnosticSink([this](const std::string& line) {
            diagnostics.push_back(line);
            std::printf("# %s\n", line.c_str());
        });
        auto decode = Link().ByteReceived();
        Link().SetByteReceived([this, decode](std::int32_t value) {
            decode(value);
            delivered.push_back(static_cast<char>(value));
        });
    }
    SerialLink& Link() { return program.Link(); }
};

// What the test knows of an adapter before it runs, written as a user would read it.
struct AdapterFacts {
    const char* name;     // what the results call it: the driver, or the chip on a gadget
    const char* driver;   // the kernel driver that must have bound it, as sysfs names it
    int number;           // COMn
    const char* device;   // what COMn opens
    const char* renamed;  // where it would come back while the old node is held open
    const char* portLine; // its line in the port box's tooltip
    // What the chip was told when COMn was opened at 9600 and at 250000 baud 8N1 (the rate
    // it runs at for that); empty when the adapter cannot say.
    const char* told9600;
    const char* told250000;
};

// In the order they run. The chips' gadgets are plugged in one after the other, each after
// the one before has had its turn, so that each gets the next number.
constexpr AdapterFacts kAdapters[] = {
    {"ftdi_sio", "ftdi_sio", 33, "/dev/ttyUSB0", "/dev/ttyUSB1",
     "33  /dev/ttyUSB0  QEMU USB SERIAL", "", ""},
    {"cdc_acm", "cdc_acm", 65, "/dev/ttyACM0", "/dev/ttyACM1",
     "65  /dev/ttyACM0  Horavox ACM board", "", ""},
    // 9600 is a prescaler and divisor pair that gives 9615 baud.
    {"ch341", "ch341-uart", 34, "/dev/ttyUSB1", "/dev/ttyUSB2", "34  /dev/ttyUSB1  USB Serial",
     "9615 baud 8N1, DTR on, RTS on", "250000 baud 8N1, DTR on, RTS on"},
    {"cp210x", "cp210x", 35, "/dev/ttyUSB2", "/dev/ttyUSB3",
     "35  /dev/ttyUSB2  CP2102 USB to UART Bridge Controller", "9600 baud 8N1, DTR on, RTS on",
     "250000 baud 8N1, DTR on, RTS on"},
    {"pl2303", "pl2303", 36, "/dev/ttyUSB3", "/dev/ttyUSB4",
     "36  /dev/ttyUSB3  USB-Serial Controller", "9600 baud 8N1, DTR on, RTS on",
     "250000 baud 8N1, DTR on, RTS on"},
    {"ft232r", "ftdi_sio", 37, "/dev/ttyUSB4", "/dev/ttyUSB5", "37  /dev/ttyUSB4  FT232R USB UART",
     "9600 baud 8N1, DTR on, RTS on", "250000 baud 8N1, DTR on, RTS on"},
};

// One adapter and the board behind it.
struct Adapter {
    const AdapterFacts& facts;
    BoardControl& board;
    Session session;

    const std::string driver{facts.driver};
    const int number = facts.number;
    const std::string device{facts.device};
    const std::string renamed{facts.renamed};

    std::string Kernel() const { return device.substr(device.find_last_of('/') + 1); }
    std::string Com() const { return "COM" + std::to_string(number); }
};

void Connect(Adapter& a, const std::string& baud) {
    a.session.window.port = std::to_string(a.number);
    a.session.window.baud = baud;
    a.session.program.ConnectDevice();
}

// The board reports; the window shows it, byte by byte in the order sent.
void ReportArrives(Checks& c, Adapter& a, const std::string& time, const std::string& temp) {
    Session& s = a.session;
    std::string error;
    s.delivered.clear();
    c.Require(a.board.Report(time, temp, error), error);
    const std::string expected = ReportBytes(time, temp);
    const bool all = s.PumpUntil([&] { return s.delivered.size() >= expected.size(); }, 10s);
    c.Check(all && s.delivered == expected,
            "status bytes delivered " + Hex(s.delivered) + "instead of " + Hex(expected));
    c.Check(s.window.timeCaption == time.substr(0, 5),
            "the time label shows '" + s.window.timeCaption + "', not " + time.substr(0, 5));
    c.Check(s.window.temperatureCaption == TemperatureCaption(temp),
            "the temperature label shows '" + s.window.temperatureCaption + "'");
}

// A melody goes out; the board hears its codes in order, then the closing 0.
void MelodyArrives(Checks& c, Adapter& a, const Text& melody,
                   const std::vector<std::int32_t>& codes) {
    Session& s = a.session;
    std::string error;
    c.Require(a.board.Clear(error), error);
    s.window.melody = melody;
    s.state.pause = [](std::chrono::milliseconds) { std::this_thread::sleep_for(20ms); };
    s.program.PlayMelody();
    const auto heard = a.board.Codes(codes.size(), 10s);
    c.Check(heard == codes, "the board heard " + Join(heard) + ", not " + Join(codes));
}

void OpenAt(Checks& c, Adapter& a, std::int32_t baud) {
    Session& s = a.session;
    s.diagnostics.clear();
    Connect(a, std::to_string(baud));
    c.Require(s.Link().IsOpen(), a.Com() + " did not open at " + std::to_string(baud));
    c.Check(s.Link().DevicePath() == a.device, "opened " + s.Link().DevicePath());
    // What reached the chip itself, where the gadget can say; asked first, as the second
    // descriptor that reads the line state below raises DTR and RTS again.
    const std::string told = baud == 9600 ? a.facts.told9600 : a.facts.told250000;
    if (!told.empty()) {
        const std::string answer = a.board.Ask("told", 5s);
        c.Check(answer == "told " + told, "the chip was told '" + answer + "', not " + told);
    }
    LineState line;
    std::string error;
    c.Check(ReadLineState(a.device, line, error), error);
    c.Check(line.outputSpeed == static_cast<std::uint32_t>(baud) &&
                line.inputSpeed == static_cast<std::uint32_t>(baud),
            "the driver runs the line at " + std::to_string(line.inputSpeed) + "/" +
                std::to_string(line.outputSpeed) + " baud");
    c.Check(line.eightBits && !line.parity && !line.twoStopBits && !line.hardwareFlow &&
                line.receiverOn,
            "the line is not 8N1 without flow control");
    ReportArrives(c, a, "09:41:00", "25.6");
    ReportArrives(c, a, "09:42:00", "31.9");
    MelodyArrives(c, a, "L1,M2,H7,", {1, 9, 21, 0});
    c.Check(s.diagnostics.empty(), "diagnostics on a working line");
    s.program.Shutdown();
    c.Check(DescriptorsOn(a.device) == 0, "the closed link still holds the device");
}

void PortList(Checks& c, Adapter& a) {
    const std::string line = a.facts.portLine;
    const std::string text = PresentPortsText(PresentPorts(""));
    std::istringstream lines(text);
    bool found = false;
    for (std::string l; std::getline(lines, l);)
        found = found || l == line;
    c.Check(found, "the tooltip lacks '" + line + "':\n" + text);
    std::error_code ec;
    const auto driver =
        fs::canonical("/sys/class/tty/" + a.Kernel() + "/device/driver", ec).filename().string();
    c.Check(driver == a.driver, "the device is bound by '" + driver + "'");
}

// Runs `job` in a child process. The job calls its argument with its answer, which returns
// only once the child is told to end, so whatever the job holds is held until then.
class Child {
public:
    using Answer = std::function<void(const std::string&)>;
    explicit Child(const std::function<void(const Answer&)>& job) {
        int answer[2], end[2];
        if (::pipe(answer) != 0 || ::pipe(end) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(answer[0]);
            ::close(end[1]);
            job([&](const std::string& text) {
                const std::string line = text + "\n";
                (void)!::write(answer[1], line.data(), line.size());
                char go;
                (void)!::read(end[0], &go, 1);
            });
            ::_exit(0);
        }
        ::close(answer[1]);
        ::close(end[0]);
        answer_ = answer[0];
        end_ = end[1];
    }
    ~Child() { End(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    std::string Read() {
        std::string text;
        char ch;
        while (answer_ >= 0 && ::read(answer_, &ch, 1) == 1 && ch != '\n')
            text.push_back(ch);
        return text;
    }
    void End() {
        if (end_ >= 0) {
            ::close(end_);
            ::close(answer_);
            end_ = answer_ = -1;
        }
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int answer_ = -1;
    int end_ = -1;
};

void InUse(Checks& c, Adapter& a) {
    Session& s = a.session;
    const std::string com = a.Com();
    struct Row {
        const char* holder;
        const char* reason;
    };
    for (const Row row : {Row{"a second link of this program", "in use by another program"},
                          Row{"another program's link", "locked by another program"},
                          Row{"a program of another user that takes no lock file", "EBUSY"}}) {
        const std::string holder = row.holder;
        s.diagnostics.clear();
        if (holder == "a second link of this program") {
            Connect(a, "9600");
            c.Require(s.Link().IsOpen(), com + " did not open");
            SerialLink second;
            second.SetPortNumber(a.number);
            c.Check(!second.Open(), holder + ": opened " + com + " twice");
            const std::string said = OpenFailedLine(a.number, second.OpenError());
            c.Check(Contains(said, row.reason), holder + ": said '" + said + "'");
            // The first link goes on as if nothing happened.
            ReportArrives(c, a, "11:11:00", "20.0");
        } else if (holder == "another program's link") {
            Child child([&](const Child::Answer& answer) {
                SerialLink link;
                link.SetPortNumber(a.number);
                answer(link.Open() ? "open" : "failed");
            });
            c.Require(child.Read() == "open", holder + ": the other program could not open");
            Connect(a, "9600");
            c.Check(!s.Link().IsOpen(), holder + ": " + com + " opened while held");
            const std::string said = s.diagnostics.empty() ? "" : s.diagnostics.back();
            c.Check(s.diagnostics.size() == 1 && Contains(said, row.reason) &&
                        Contains(said, "LCK.." + a.Kernel()),
                    holder + ": said '" + said + "'");
            child.End();
            Connect(a, "9600");
            c.Check(s.Link().IsOpen(), holder + ": " + com + " did not open once let go");
        } else {
            // The kernel's own lock (TIOCEXCL) turns away every other user, lock file or not.
            Connect(a, "9600");
            c.Require(s.Link().IsOpen(), com + " did not open");
            ::chmod(a.device.c_str(), 0666);
            Child child([&](const Child::Answer& answer) {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    return answer("setuid failed");
                const int fd = ::open(a.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
                const int error = errno;
                answer(fd >= 0 ? "opened" : error == EBUSY ? "EBUSY" : std::strerror(error));
            });
            const std::string answer = child.Read();
            c.Check(answer == row.reason, holder + ": the open gave " + answer);
            ::chmod(a.device.c_str(), 0600);
        }
        s.program.Shutdown();
    }
    c.Check(DescriptorsOn(a.device) == 0, "the closed link still holds the device");
}

// The adapter is pulled out after the third note of a melody and put back two notes later,
// while the UI thread is still held by the melody.
void Unplug(Checks& c, Adapter& a) {
    Session& s = a.session;
    s.diagnostics.clear();
    std::string error;
    c.Require(a.board.Clear(error), error);
    const std::size_t threadsClosed = Threads();
    Connect(a, "9600");
    c.Require(s.Link().IsOpen(), a.Com() + " did not open");
    c.Check(Threads() == threadsClosed + 1, "the open link has no reader thread of its own");

    s.window.melody = "L1,L2,L3,L4,L5,L6,L7,M1,";
    int pauses = 0;
    std::vector<Clock::duration> gaps; // from the end of one pause to the next: each Send
    std::time_t unpluggedAt = 0;
    Clock::time_point pauseEnded{};
    Clock::duration cpuAtRest{};
    Clock::time_point restStarted{};
    s.state.pause = [&](std::chrono::milliseconds d) {
        const auto start = Clock::now();
        if (pauses > 0)
            gaps.push_back(start - pauseEnded);
        ++pauses;
        if (pauses == 3) {
            const auto heard = a.board.Codes(3, 10s);
            c.Check(heard == std::vector<std::int32_t>{1, 2, 3},
                    "before the unplug the board heard " + Join(heard));
            std::string why;
            unpluggedAt = std::time(nullptr);
            c.Check(a.board.Unplug(why), why);
            const auto unplugged = Clock::now();
            // The UI thread is busy here; the reader alone must let the device go.
            const bool released = WaitUntil([&] { return DescriptorsOn(a.device) == 0; }, 5s);
            c.Check(released, "the lost device is still held open while the UI thread waits");
            const auto releasedAt = Clock::now();
            c.Check(WaitUntil([&] { return Threads() == threadsClosed; }, 5s),
                    "the reader thread did not end");
            c.Check(!s.Link().IsOpen(), "the link still counts as open");
            const bool gone = WaitUntil([&] { return !Exists(a.device); }, 5s);
            c.Check(gone, a.device + " is still there after the unplug");
            c.Note((released ? "released " : "still held ") +
                   std::to_string(Ms(releasedAt - unplugged)) +
                   " ms after the unplug, node gone after " +
                   std::to_string(Ms(Clock::now() - unplugged)) + " ms");
        } else if (pauses == 4) {
            std::string why;
            const auto replugging = Clock::now();
            c.Check(a.board.Replug(why), why);
            const bool back = WaitUntil([&] { return Exists(a.device) || Exists(a.renamed); }, 10s);
            c.Check(back && Exists(a.device),
                    "the adapter came back as " + (Exists(a.renamed) ? a.renamed : "nothing"));
            c.Note("back " + std::to_string(Ms(Clock::now() - replugging)) +
                   " ms after the replug");
            restStarted = Clock::now();
            cpuAtRest = CpuTime();
        }
        // A fifth of the program's own pause: the melody still holds the UI thread
        // throughout, in less time.
        std::this_thread::sleep_for(d / 5);
        pauseEnded = Clock::now();
    };
    s.program.PlayMelody();
    const auto sent = Clock::now();
    const auto cpu = CpuTime() - cpuAtRest;
    const auto wall = sent - restStarted;

    // Every note was tried and the melody came to its end (how fast the dead line's writes
    // fail is the bench's to measure; the slowest is noted here).
    c.Check(pauses == 8, "the melody paused " + std::to_string(pauses) + " times, not 8");
    Clock::duration slowest = sent - pauseEnded;
    for (std::size_t i = 2; i < gaps.size(); ++i)
        slowest = std::max(slowest, gaps[i]);
    c.Note("the slowest note after the unplug took " + std::to_string(Ms(slowest)) + " ms");
    // Nothing polls the dead line: a spinning reader would use the whole time.
    c.Check(cpu * 4 < wall, "CPU " + std::to_string(Ms(cpu)) + " ms in " +
                                std::to_string(Ms(wall)) + " ms after the replug");
    c.Note("CPU " + std::to_string(Ms(cpu)) + " ms in the last " + std::to_string(Ms(wall)) +
           " ms of the melody");
    // Nothing of the rest reached the board, not even once it was back.
    const auto heard = a.board.Codes(4, 500ms);
    c.Check(heard == std::vector<std::int32_t>{1, 2, 3},
            "after the unplug the board heard " + Join(heard));

    // The UI thread catches up: one line, and the link is closed.
    c.Check(s.PumpUntil([&] { return !s.diagnostics.empty(); }, 10s), "no diagnostic");
    s.PumpUntil([] { return false; }, 200ms);
    c.Check(s.diagnostics.size() == 1, std::to_string(s.diagnostics.size()) + " diagnostics");
    const std::string said = s.diagnostics.empty() ? "" : s.diagnostics.front();
    c.Check(said == "horavox: lost " + a.Com() + " (" + a.device +
                        "): the line hung up (device unplugged or closed); press 连接 to open it "
                        "again",
            "said '" + said + "'");
    c.Check(!s.Link().IsOpen() && !s.Link().Send("abcd"), "the lost link still sends");
    // What the window shows: the labels greyed, and the sentence naming the port, the time
    // of the unplug and what to do.
    const std::string shown = s.window.healthSentence;
    std::set<std::string> expected;
    for (std::time_t t = unpluggedAt; t <= std::time(nullptr); ++t)
        expected.insert(a.Com() + " 于 " + LocalTimeOfDay(t) +
                        " 断开：设备已拔出。插回后请按“连接”");
    c.Check(s.window.dimmed, "the labels are not grey");
    c.Check(expected.count(shown) == 1, "the window says '" + shown + "', not '" +
                                            (expected.empty() ? "" : *expected.begin()) + "'");
    c.Note("the window says '" + shown + "'");
}

// After the unplug above: the adapter is back under its number and 连接 opens it.
void Replug(Checks& c, Adapter& a) {
    Session& s = a.session;
    s.diagnostics.clear();
    c.Require(WaitUntil([&] { return Openable(a.device); }, 10s), a.device + " is not back");
    Connect(a, "9600");
    if (!s.Link().IsOpen())
        c.Note("the chip's requests: " + a.board.Ask("requests", 5s));
    c.Require(s.Link().IsOpen(), a.Com() + " did not open again");
    c.Check(s.Link().DevicePath() == a.device, "opened " + s.Link().DevicePath());
    ReportArrives(c, a, "10:00:00", "22.5");
    c.Check(s.program.HealthState() == LinkState::Connected, "the health is not 'connected'");
    MelodyArrives(c, a, "M1,", {8, 0});
    PortList(c, a);
    c.Check(s.diagnostics.empty(), "diagnostics on the replugged line");
    s.program.Shutdown();
}

// Line errors, as a wrong baud rate makes them, raised by the chip on the board's side (2
// framing errors, 1 parity error, 1 overrun, each on a byte read as 0x55), and what the
// kernel makes of them on a port set as Horavox sets it (raw, INPCK off) and on one set to
// show them (INPCK and PARMRK: FF 00 before a byte received badly): its counters
// (TIOCGICOUNT) and the bytes a reader gets.
struct ErrorView {
    const char* chip;
    bool marking;        // INPCK and PARMRK set
    const char* counted; // "frame 2, parity 1, overrun 1", or why the kernel cannot say
    // The bytes read, or null where the marks may fall on other bytes than the ones they
    // belong to: pl2303's status comes on the interrupt endpoint, its data on the bulk one,
    // and the host may complete either first.
    const char* read;
    const char* data; // the bytes read without marks and NULs
};
constexpr ErrorView kErrorViews[] = {
    // ch341 reads no line status at all: the bytes come as read, the overrun unseen.
    {"ch341", false, "TIOCGICOUNT: Inappropriate ioctl for device", "55 55 55 ", "55 55 55 "},
    {"ch341", true, "TIOCGICOUNT: Inappropriate ioctl for device", "55 55 55 ", "55 55 55 "},
    // cp210x turns its event mode on for INPCK only; without it the chip reports nothing.
    {"cp210x", false, "frame 0, parity 0, overrun 0", "55 55 55 ", "55 55 55 "},
    {"cp210x", true, "frame 2, parity 1, overrun 1", "ff 00 55 ff 00 55 ff 00 55 ", "55 55 55 "},
    // pl2303 flags the bytes after its interrupt status but counts nothing.
    {"pl2303", false, "TIOCGICOUNT: Inappropriate ioctl for device", nullptr, "55 55 55 55 "},
    {"pl2303", true, "TIOCGICOUNT: Inappropriate ioctl for device", nullptr, "55 55 55 55 "},
    // ftdi_sio counts them from the status bytes of each bulk packet; a raw reader gets the
    // NUL it puts in for the overrun as a byte of data.
    {"ft232r", false, "frame 2, parity 1, overrun 1", "55 55 55 00 55 ", "55 55 55 55 "},
    {"ft232r", true, "frame 2, parity 1, overrun 1", "ff 00 55 ff 00 55 ff 00 55 55 ",
     "55 55 55 55 "},
};

std::string Counted(const serial_icounter_struct& before, const serial_icounter_struct& after) {
    return "frame " + std::to_string(after.frame - before.frame) + ", parity " +
           std::to_string(after.parity - before.parity) + ", overrun " +
           std::to_string(after.overrun - before.overrun);
}

// Drops the FF 00 marks and the NULs of overruns.
std::string DataOf(const std::string& bytes) {
    std::string data;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes.compare(i, 2, std::string("\xff\0", 2)) == 0)
            ++i;
        else if (bytes[i] != '\0')
            data.push_back(bytes[i]);
    }
    return data;
}

void LineErrorsAs(Checks& c, Adapter& a, const ErrorView& view) {
    const std::string how = view.marking ? "marking them: " : "as Horavox: ";
    const int fd = ::open(a.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    c.Require(fd >= 0, "open " + a.device + ": " + std::strerror(errno));
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    if (view.marking)
        tio.c_iflag |= INPCK | PARMRK;
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    ::tcsetattr(fd, TCSANOW, &tio);
    ::tcflush(fd, TCIOFLUSH);
    serial_icounter_struct before{}, after{};
    const bool counts = ::ioctl(fd, TIOCGICOUNT, &before) == 0;
    const std::string why = counts ? "" : std::strerror(errno);

    std::string error;
    c.Check(a.board.RaiseLineErrors(2, 1, 1, error), how + error);
    // Everything the line discipline passes on: until the bytes are all there (or a
    // generous time is up), then for 300 ms more, which would show anything extra.
    std::string bytes;
    const std::string data = view.data;
    const auto deadline = Clock::now() + 5s;
    auto last = Clock::now();
    while (Clock::now() < deadline && (Hex(DataOf(bytes)) != data || Clock::now() - last < 300ms)) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buffer[64];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                bytes.append(buffer, static_cast<std::size_t>(n));
                last = Clock::now();
            }
        }
    }
    const std::string counted = counts && ::ioctl(fd, TIOCGICOUNT, &after) == 0
                                    ? Counted(before, after)
                                    : "TIOCGICOUNT: " + why;
    ::close(fd);
    c.Check(counted == view.counted,
            how + "the kernel counted '" + counted + "', not '" + view.counted + "'");
    if (view.read)
        c.Check(Hex(bytes) == view.read,
                how + "the port read '" + Hex(bytes) + "', not '" + view.read + "'");
    c.Check(Hex(DataOf(bytes)) == data,
            how + "the data read was '" + Hex(DataOf(bytes)) + "', not '" + data + "'");
    c.Note(how + "counted " + counted + "; read " + Hex(bytes));
}

void LineErrorsSeen(Checks& c, Adapter& a) {
    int views = 0;
    for (const ErrorView& view : kErrorViews) {
        if (a.facts.name == std::string(view.chip)) {
            LineErrorsAs(c, a, view);
            ++views;
        }
    }
    c.Check(views == 2, "no expectation for " + std::string(a.facts.name));
}

// The line errors the FT232R reports reach the window through the kernel's count: the labels
// turn grey with the count in the sentence and one line on standard error, and ten of the
// board's reports (64 codes and more in a row) turn them black again.
void LineErrorsGreyTheLabels(Checks& c, Adapter& a) {
    Session& s = a.session;
    s.diagnostics.clear();
    Connect(a, "9600");
    c.Require(s.Link().IsOpen(), a.Com() + " did not open");
    ReportArrives(c, a, "10:10:00", "21.0");
    std::string error;
    s.delivered.clear();
    c.Check(a.board.RaiseLineErrors(2, 1, 1, error), error);
    const std::string com = a.Com();
    c.Check(s.PumpUntil([&] { return s.window.dimmed; }, 10s), "the labels stayed black");
    // The bytes that carried the errors, as ftdi_sio passes them on (a NUL for the overrun),
    // may come after the count: all of them are delivered before the next report is sent.
    const std::string carried("\x55\x55\x55\x00\x55", 5);
    c.Check(s.PumpUntil([&] { return s.delivered.size() >= carried.size(); }, 10s) &&
                s.delivered == carried,
            "the bytes with the errors were delivered as " + Hex(s.delivered) + "instead of " +
                Hex(carried));
    const std::string sentence = com +
                                 " 收到的数据不像闹钟发出的（2 个帧错误，1 个校验错误，1 次溢出）。"
                                 "波特率已是闹钟用的 9600，" +
                                 com + " 上可能不是闹钟";
    c.Check(s.window.healthSentence == sentence,
            "the window says '" + s.window.healthSentence + "', not '" + sentence + "'");
    const std::string line = "horavox: " + com + " (" + a.device +
                             "): what arrives does not look like the board's reports (2 framing "
                             "errors, 1 parity error, 1 overrun); the baud rate is the board's "
                             "9600, so " +
                             com + " may not be the board";
    c.Check(s.diagnostics == std::vector<std::string>{line},
            "standard error got " + std::to_string(s.diagnostics.size()) + " lines, not '" + line +
                "'");
    for (int i = 1; i <= 10; ++i)
        ReportArrives(c, a, "10:1" + std::to_string(i % 10) + ":00", "21.0");
    c.Check(!s.window.dimmed, "ten reports of the board did not turn the labels black");
    c.Check(s.diagnostics.size() == 1, "more lines on standard error");
    s.program.Shutdown();
}

struct Scenario {
    const char* name;
    std::function<void(Checks&, Adapter&)> run;
};

int Run(Adapter& a, const std::vector<Scenario>& scenarios, int& failed) {
    int passed = 0;
    for (const Scenario& scenario : scenarios) {
        Checks checks;
        const auto start = Clock::now();
        try {
            scenario.run(checks, a);
        } catch (const ScenarioStopped&) {
        }
        a.session.program.Shutdown();
        const long long ms = Ms(Clock::now() - start);
        for (const std::string& note : checks.Notes())
            std::printf("# %s %s: %s\n", scenario.name, a.facts.name, note.c_str());
        if (checks.Failures().empty()) {
            ++passed;
            std::printf("ok %s %s %lld\n", scenario.name, a.facts.name, ms);
        } else {
            ++failed;
            std::printf("not ok %s %s %lld\n", scenario.name, a.facts.name, ms);
            for (const std::string& failure : checks.Failures())
                std::printf("#   %s\n", failure.c_str());
        }
        std::fflush(stdout);
    }
    return passed;
}

// What every adapter goes through.
const std::vector<Scenario> kScenarios = {
    {"open-9600", [](Checks& c, Adapter& a) { OpenAt(c, a, 9600); }},
    {"open-250000", [](Checks& c, Adapter& a) { OpenAt(c, a, 250000); }},
    {"port-list", PortList},
    {"in-use", InUse},
    {"unplug", Unplug},
    {"replug", Replug},
};

// The parts, separated by `separator`.
std::string Joined(const std::vector<std::string>& parts, const std::string& separator = " | ") {
    std::string text;
    for (const std::string& p : parts)
        text += (text.empty() ? "" : separator) + p;
    return text;
}

// A board played in a child process, forked before the program starts any thread so that
// its descriptors never mix with the program's: `serve` plays it on the child's end of the
// channel until told to quit, and says why when it cannot. The parent's end, or -1.
int ForkBoard(const std::string& label, pid_t& pid,
              const std::function<bool(int channel, std::string& error)>& serve) {
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
        return -1;
    pid = ::fork();
    if (pid != 0) {
        ::close(channel[1]);
        return channel[0];
    }
    ::close(channel[0]);
    std::string error;
    const bool quit = serve(channel[1], error);
    if (!quit)
        std::fprintf(stderr, "%s board: %s\n", label.c_str(), error.c_str());
    ::_exit(quit ? 0 : 1);
}

// The gadget's side of the ACM line.
int StartAcmBoard(const std::string& gadget, pid_t& pid) {
    std::string udc;
    std::ifstream(gadget + "/UDC") >> udc;
    if (udc.empty())
        return -1;
    return ForkBoard("acm", pid, [&](int channel, std::string& error) {
        BoardPlug plug;
        plug.reopenAfterReplug = true;
        plug.openLine = [](std::string& why) {
            const int fd = ::open("/dev/ttyGS0", O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) {
                why = "open /dev/ttyGS0: " + std::string(std::strerror(errno));
                return -1;
            }
            // Raw: the tty would otherwise echo every note code back as status bytes.
            termios tio{};
            ::tcgetattr(fd, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
            return fd;
        };
        plug.unplug = [gadget](std::string& why) { return WriteFile(gadget + "/UDC", "", why); };
        plug.replug = [gadget, udc](std::string& why) {
            return WriteFile(gadget + "/UDC", udc, why);
        };
        return ServeBoard(channel, plug, error);
    });
}

// A chip's board: its gadget and the board server on the gadget's line. The gadget is made
// at once and plugged in by the board's first "replug". Beyond the board's commands it
// answers
//   told              -> told <what the driver set the chip's UART to>
//   errors F P O      -> ok once the chip sent F framing errors, P parity errors and O
//                        overruns, each on a byte read as 0x55 (the port must be open)
//   requests          -> requests <the control requests so far, separated by " | ">
//   told-history      -> told-history <every setting of the UART so far, as told says it,
//                        separated by " | ">
int StartChipBoard(const std::string& name, const std::string& udc, pid_t& pid) {
    std::unique_ptr<UsbChip> chip = MakeChip(name);
    if (!chip)
        return -1;
    return ForkBoard(name, pid, [&](int channel, std::string& error) {
        std::unique_ptr<ChipGadget> gadget = ChipGadget::Create(std::move(chip), udc, error);
        if (!gadget)
            return false;
        BoardPlug plug;
        plug.openLine = [&](std::string&) { return gadget->TakeBoardLine(); };
        plug.unplug = [&](std::string& why) { return gadget->Unplug(why); };
        plug.replug = [&](std::string& why) { return gadget->Plug(why); };
        plug.answer = [&](const std::string& command) -> std::optional<std::string> {
            std::istringstream words(command);
            std::string verb;
            words >> verb;
            if (verb == "told")
                return "told " + gadget->Told();
            if (verb == "errors") {
                drivers::LineErrors errors;
                words >> errors.frame >> errors.parity >> errors.overrun;
                std::string why;
                return gadget->RaiseErrors(errors, 0x55, why) ? "ok" : "error " + why;
            }
            if (verb == "requests")
                return "requests " + Joined(gadget->Requests());
            if (verb == "told-history")
                return "told-history " + Joined(gadget->ToldHistory());
            return std::nullopt;
        };
        return ServeBoard(channel, plug, error);
    });
}

// The USB device a tty belongs to, in sysfs.
fs::path UsbDeviceOf(const std::string& kernelName) {
    std::error_code ec;
    fs::path at = fs::canonical("/sys/class/tty/" + kernelName + "/device", ec);
    for (int up = 0; !ec && up < 4 && !at.empty(); ++up, at = at.parent_path()) {
        if (Exists((at / "idVendor").string()))
            return at;
    }
    return {};
}

std::string FirstLine(const fs::path& file) {
    std::string line;
    std::getline(std::ifstream(file), line);
    return line;
}

// Debian's brltty, started for the CH340 as brltty's udev rule starts it, takes the adapter:
// its tty goes away, and 连接 says why and what to change. The rule (its template is among
// the package's examples; Debian 12 installs none) sets the driver whose table lists the
// device (bm, Baum, for 1a86:7523), the device as usb:vendor=0X..+product=0X..+serial=..
// from sysfs and a pid file, and runs brltty -E, which takes its options from there.
void BrlttyTakesTheCh340(Checks& c, Adapter& a, const std::string& brltty) {
    Session& s = a.session;
    c.Require(Exists(a.device), a.device + " is not there to be taken");
    const fs::path usb = UsbDeviceOf(a.Kernel());
    c.Require(!usb.empty(), "no USB device above " + a.device);
    const std::string device = "usb:vendor=0X" + FirstLine(usb / "idVendor") + "+product=0X" +
                               FirstLine(usb / "idProduct") +
                               "+serial=" + FirstLine(usb / "serial");
    const std::string pidFile = "/run/brltty/brltty." + usb.filename().string() + ".pid";
    std::vector<std::string> environment = {"PATH=/bin", "BRLTTY_BRAILLE_DRIVER=bm",
                                            "BRLTTY_BRAILLE_DEVICE=" + device,
                                            "BRLTTY_PID_FILE=" + pidFile};
    const auto started = Clock::now();
    const pid_t wrapper = ::fork();
    if (wrapper == 0) {
        std::vector<char*> env;
        for (std::string& e : environment)
            env.push_back(e.data());
        env.push_back(nullptr);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::execle(brltty.c_str(), "brltty", "-E", nullptr, env.data());
        ::_exit(127);
    }
    c.Require(wrapper > 0, "cannot start brltty");
    // brltty goes into the background; what the rule started returns.
    int status = 0;
    WaitUntil([&] { return ::waitpid(wrapper, &status, WNOHANG) == wrapper; }, 10s);
    const bool gone = WaitUntil([&] { return !Exists(a.device); }, 20s);
    c.Require(gone, "brltty did not take the adapter: " + a.device + " is still there");
    c.Note(a.device + " gone " + std::to_string(Ms(Clock::now() - started)) +
           " ms after brltty started (" + device + ")");

    s.diagnostics.clear();
    Connect(a, "9600");
    c.Check(!s.Link().IsOpen(), a.Com() + " opened without its tty");
    c.Check(s.window.dimmed, "the labels are not grey");
    const std::string expected =
        a.Com() +
        " 无法打开：盲文显示服务 brltty 接管了 CH340/CH341 转换器（1a86:7523），所以它没有串口。"
        "不必卸载 brltty：它作为系统服务自动识别盲文显示器。没有盲文显示器的话，运行 sudo "
        "systemctl disable --now brltty；有的话，在 /etc/brltty.conf 中写明它的 "
        "braille-driver（不用 auto）。然后重新插入转换器";
    c.Check(s.window.healthSentence == expected,
            "the window says '" + s.window.healthSentence + "'");
    c.Check(s.diagnostics.size() == 1, std::to_string(s.diagnostics.size()) + " diagnostics");
    const std::string requests = a.board.Ask("requests", 5s);
    c.Note("the chip's last requests: " +
           requests.substr(requests.size() > 300 ? requests.size() - 300 : 0));
}

// Runs the UI thread as the window does: 时钟1 ticks every kTickInterval and the link's
// wake-ups are answered in between. `eachTick` runs after every tick and says when to stop;
// false when `longest` passed first.
bool RunWindow(Session& s, Clock::duration longest, const std::function<bool()>& eachTick) {
    const auto end = Clock::now() + longest;
    auto tick = Clock::now();
    while (Clock::now() < end) {
        s.program.CheckHourlyChime();
        if (eachTick())
            return true;
        tick += kTickInterval;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(tick - Clock::now());
        if (left.count() > 0)
            s.PumpUntil([] { return false; }, left);
    }
    return false;
}

// The window beside another program that changes the line Horavox holds: a sampler reads the
// line's settings every 20 ms as `stty -a` would, the board reports every 500 ms (each time a
// minute later), and at every tick the window's state and what Horavox found are kept.
class HeldLineWatch {
public:
    struct Found {
        Clock::time_point at;
        LineChange change;
    };
    // A stretch of samples that were not Horavox's line, up to the first that was again.
    struct Departure {
        Clock::time_point from, to;
        bool back = false;
        std::set<std::string> seen; // the settings sampled, as LineState::Text says them
    };

    // Starts sampling; Horavox's line is the first sample, taken before the other program
    // comes.
    explicit HeldLineWatch(Adapter& a) : a_(a), sampler_(a.device) {
        WaitUntil([&] { return !sampler_.Samples().empty() || !sampler_.Error().empty(); }, 5s);
        const auto first = sampler_.Samples();
        if (!first.empty())
            ours = first.front().line;
        a.session.delivered.clear();
        lastFound_ = a.session.program.Health().changedAt;
    }

    // Runs the window until `done` says so or `longest` has passed.
    bool Run(Checks& c, Clock::duration longest, const std::function<bool()>& done) {
        Session& s = a_.session;
        auto nextReport = Clock::now();
        return RunWindow(s, longest, [&] {
            const LinkHealth& health = s.program.Health();
            if (health.changedAt != lastFound_) {
                lastFound_ = health.changedAt;
                found.push_back({health.changedAt, health.change});
            }
            if (!found.empty())
                greyThroughout = greyThroughout && s.window.dimmed &&
                                 s.program.HealthState() == LinkState::Overridden;
            if (!pending_.empty() && s.window.timeCaption == pending_) {
                ++shown;
                pending_.clear();
            }
            if (Clock::now() >= nextReport) {
                char time[32];
                std::snprintf(time, sizeof time, "10:%02d:00", 11 + sent % 40);
                std::string error;
                c.Check(a_.board.Report(time, "24.0", error), error);
                sentBytes += ReportBytes(time, "24.0");
                ++sent;
                pending_ = std::string(time).substr(0, 5);
                nextReport += 500ms;
            }
            return done();
        });
    }

    // Stops sampling, and lets the last report reach the label if it can.
    void Stop() {
        sampler_.Stop();
        samples = sampler_.Samples();
        samplerError = sampler_.Error();
        Session& s = a_.session;
        if (!pending_.empty() && s.PumpUntil([&] { return s.window.timeCaption == pending_; }, 5s))
            ++shown;
        pending_.clear();
    }

    std::vector<Departure> Departures() const {
        std::vector<Departure> all;
        for (const LineSampler::Sample& sample : samples) {
            const bool theirs = !(sample.line == ours);
            if (theirs && (all.empty() || all.back().back))
                all.push_back({sample.at, sample.at, false, {}});
            if (theirs)
                all.back().seen.insert(sample.line.Text());
            else if (!all.empty() && !all.back().back) {
                all.back().to = sample.at;
                all.back().back = true;
            }
        }
        return all;
    }

    std::size_t SamplesOurs() const {
        return static_cast<std::size_t>(
            std::count_if(samples.begin(), samples.end(),
                          [&](const auto& sample) { return sample.line == ours; }));
    }

    LineState ours;
    std::vector<Found> found;
    bool greyThroughout = true; // from the first find on, at every tick
    int sent = 0;
    int shown = 0; // reports the time label showed before the next one was sent
    std::string sentBytes;
    std::vector<LineSampler::Sample> samples;
    std::string samplerError;

private:
    Adapter& a_;
    LineSampler sampler_;
    Clock::time_point lastFound_;
    std::string pending_; // the time the label should show next
};

// What both programs that change the held line have to show: Horavox's raw 9600 line read
// back nearly always and never gone for long, the kernel lock kept, each find put back and
// naming the program (or nobody), the labels grey from the first find on while the board's reports
// keep reaching them (all of them but `mayMiss`), and one line on standard error, one of
// `lines` (each paired with the sentence the window shows then, in `sentences`).
void CheckHeldLine(Checks& c, Adapter& a, const HeldLineWatch& w, pid_t pid,
                   const std::string& name, int mayMiss, const std::vector<std::string>& lines,
                   const std::vector<std::string>& sentences) {
    Session& s = a.session;
    c.Check(w.ours.inputSpeed == 9600 && w.ours.outputSpeed == 9600 && w.ours.eightBits &&
                !w.ours.parity && !w.ours.twoStopBits && !w.ours.hardwareFlow &&
                w.ours.receiverOn && !w.ours.cooked && !w.ours.echo,
            "Horavox's line is not raw 9600 8N1: " + w.ours.Text());
    c.Check(w.samplerError.empty(), "sampling stopped: " + w.samplerError);
    const std::size_t ours = w.SamplesOurs();
    c.Check(!w.samples.empty() && ours * 10 >= w.samples.size() * 9,
            std::to_string(ours) + " of " + std::to_string(w.samples.size()) +
                " samples read Horavox's line, not 90 %");
    c.Check(
        std::all_of(w.samples.begin(), w.samples.end(), [](const auto& x) { return x.exclusive; }),
        "the device lost its kernel lock (TIOCEXCL) meanwhile");
    long long longest = 0;
    std::set<std::string> seen;
    const auto departures = w.Departures();
    for (const auto& d : departures) {
        c.Check(d.back, "the line was still not Horavox's when sampling stopped");
        longest = std::max(longest, Ms(d.to - d.from));
        seen.insert(d.seen.begin(), d.seen.end());
    }
    // Generous: the tick is 100 ms.
    c.Check(longest <= 1000, "the line was not Horavox's for " + std::to_string(longest) + " ms");
    const std::string others = Joined({seen.begin(), seen.end()}, "; ");
    c.Note(std::to_string(ours) + " of " + std::to_string(w.samples.size()) +
           " samples read Horavox's line (" + w.ours.Text() + "); " +
           std::to_string(departures.size()) + " times another, back after " +
           std::to_string(longest) + " ms at most: " + others);

    // Who holds the port is looked up once the line is put back: a program that closes it
    // in between (brltty at the end of a probe) goes unnamed that time, but never the first.
    const std::vector<PortHolder> holder{{pid, name}};
    std::size_t unnamed = 0;
    c.Check(!w.found.empty() && w.found.front().change.holders == holder,
            "the first change found does not name " + name + " alone");
    for (const auto& f : w.found) {
        unnamed += f.change.holders.empty();
        c.Check(f.change.holders.empty() || f.change.holders == holder,
                "a change was found with " + std::to_string(f.change.holders.size()) +
                    " holders, not " + name + " alone");
        c.Check(f.change.restored, "a change was not put back");
    }
    if (unnamed > 0)
        c.Note(std::to_string(unnamed) + " of " + std::to_string(w.found.size()) +
               " changes were found once " + name + " had let the port go");
    c.Check(w.greyThroughout, "the labels were not grey at every tick after the first find");
    c.Check(w.shown + mayMiss >= w.sent && w.sent > 0, "the time label followed " +
                                                           std::to_string(w.shown) + " of " +
                                                           std::to_string(w.sent) + " reports");
    c.Note("the time label followed " + std::to_string(w.shown) + " of " + std::to_string(w.sent) +
           " reports");

    const auto line = std::find(lines.begin(), lines.end(),
                                s.diagnostics.empty() ? std::string() : s.diagnostics.front());
    c.Check(s.diagnostics.size() == 1 && line != lines.end(),
            std::to_string(s.diagnostics.size()) + " lines on standard error, the first '" +
                (s.diagnostics.empty() ? "" : s.diagnostics.front()) + "'");
    if (line != lines.end()) {
        const std::string& sentence = sentences[static_cast<std::size_t>(line - lines.begin())];
        c.Check(s.window.healthSentence == sentence,
                "the window says '" + s.window.healthSentence + "', not '" + sentence + "'");
    }
}

// The chip's own view: what it was told since `before` (its history up to then).
std::vector<std::string> ToldSince(BoardControl& board, const std::string& before) {
    const std::string now = board.Ask("told-history", 5s);
    std::vector<std::string> told;
    if (now.rfind(before, 0) != 0)
        return {"history rewritten: " + now};
    std::string rest = now.substr(before.size());
    for (std::size_t at; (at = rest.find(" | ")) != std::string::npos;) {
        rest.erase(0, at + 3);
        told.push_back(rest.substr(0, rest.find(" | ")));
    }
    return told;
}

// Horavox holding the adapter's line at 9600 baud with a report shown, the chip's requests
// so far and what the board heard cleared. What the chip was told until then.
std::string HoldTheLine(Checks& c, Adapter& a) {
    std::string error;
    a.session.diagnostics.clear();
    c.Require(a.board.Clear(error), error);
    Connect(a, "9600");
    c.Require(a.session.Link().IsOpen(), a.Com() + " did not open");
    ReportArrives(c, a, "10:05:30", "24.0");
    const std::string before = a.board.Ask("told-history", 5s);
    c.Require(a.board.Clear(error), error);
    return before;
}

// A plain prober of our own on a real driver: a root child opens the held ttyUSB, sets 19200
// baud, line-by-line input and echo, and stays (named "sleep"). Horavox puts its line back at
// the next tick and names it; the chip is told 19200, then 9600 again.
void ProberChangesTheHeldLine(Checks& c, Adapter& a) {
    Session& s = a.session;
    const std::string before = HoldTheLine(c, a);

    HeldLineWatch watch(a);
    const testing::LineProber prober(a.device, testing::CookedWithEcho);
    c.Require(prober.Ready(), "the prober could not set the line");
    const pid_t pid = prober.Pid();
    const std::string said = std::to_string(pid);
    // Two seconds of the window: the first tick finds the change before the first report.
    watch.Run(c, 2s, [] { return false; });
    watch.Stop();
    const std::string com = a.Com();
    CheckHeldLine(
        c, a, watch, pid, "sleep", 0,
        {"horavox: " + com + " (" + a.device +
         "): another program changed the line's settings (sleep, pid " + said +
         ": 19200 baud, line-by-line input, echo); put back to 9600 baud"},
        {com + " 的设置被其他程序改动过（sleep，进程 " + said +
         "：19200 波特、按行输入、回显），Horavox 已改回 9600 波特。请关闭它，免得再次改动"});
    c.Check(watch.found.size() == 1, "found " + std::to_string(watch.found.size()) + " changes");
    const auto told = ToldSince(a.board, before);
    c.Check(told == std::vector<std::string>{"19200 baud 8N1, DTR on, RTS on",
                                             "9600 baud 8N1, DTR on, RTS on"},
            "the chip was told " + Joined(told));
    // Echo was on for less than a tick, before the first report: nothing came back.
    const auto heard = a.board.Heard(5s);
    c.Check(heard && heard->empty(), "the board heard " + (heard ? Hex(*heard) : "nothing"));
    s.program.Shutdown();
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The bytes brltty logged as read from the port ("serial: input: 02 14 20 31").
std::size_t BytesBrlttyRead(const std::string& log) {
    std::size_t n = 0;
    std::istringstream lines(log);
    const std::string mark = "serial: input: ";
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(mark);
        if (at != std::string::npos)
            n += (line.size() - at - mark.size() + 1) / 3;
    }
    return n;
}

// Debian's brltty in serial mode, as a user who set a braille display on the CH340's port in
// brltty.conf runs it: the TSI driver (its probe asks "FF FF 0A" at 9600 baud, then at
// 19200), in the foreground as root, with its own configuration, folders and log. Every ~5 s
// it opens the port Horavox holds (root passes the kernel lock), puts its own line on it
// (raw, breaks and parity errors ignored, VMIN 0), probes at 9600 and at 19200, reads
// whatever comes meanwhile, then puts back the settings it found and closes it. Horavox puts
// its line back at the next tick each time, names brltty and says what it changed.
void BrlttyProbesTheHeldCh340(Checks& c, Adapter& a, const std::string& brltty) {
    Session& s = a.session;
    const std::string before = HoldTheLine(c, a);

    const std::string dir = "/run/brltty-serial";
    fs::create_directories(dir);
    const std::string conf = dir + "/brltty.conf";
    const std::string log = dir + "/brltty.log";
    std::ofstream(conf) << "braille-driver ts\nbraille-device serial:" << a.Kernel()
                        << "\nspeech-driver no\nscreen-driver no\n";
    HeldLineWatch watch(a);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open((dir + "/output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execl(brltty.c_str(), "brltty", "-n", "-N", "-f", conf.c_str(), "-W", dir.c_str(), "-U",
                dir.c_str(), "-P", (dir + "/brltty.pid").c_str(), "-L", log.c_str(), "-l",
                "debug,serial", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    c.Require(pid > 0, "cannot start brltty");
    // Three probes, each to its end (brltty closes the port and gives up on the driver
    // until the next try).
    const std::string done = "braille driver initialization failed";
    const bool probed = watch.Run(c, 30s, [&] { return CountOf(ReadAll(log), done) >= 3; });
    int status = 0;
    const bool running = ::waitpid(pid, &status, WNOHANG) == 0;
    ::kill(pid, SIGTERM);
    if (!WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 5s)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    watch.Stop();
    const std::string text = ReadAll(log);
    c.Check(probed && running,
            "brltty " + std::string(running ? "probed fewer than 3 times" : "ended by itself") +
                "; its output: " + ReadAll(dir + "/output"));
    const std::size_t probes = CountOf(text, done);
    c.Note("brltty, pid " + std::to_string(pid) + ": " + std::to_string(probes) + " probes, " +
           std::to_string(CountOf(text, "trying at 9600 baud")) + " at 9600 and " +
           std::to_string(CountOf(text, "trying at 19200 baud")) + " at 19200 baud");

    const std::string com = a.Com();
    const std::string p = std::to_string(pid);
    const std::string advice =
        "盲文显示服务 brltty 在把这个端口当作盲文显示器探测：不必卸载 brltty，在 "
        "/etc/brltty.conf 中删去指向这个端口的 braille-device 一行（或者 sudo systemctl stop "
        "brltty），它就不会再改动";
    // The first find falls on its line at 9600 or, when that was shorter than a tick, at 19200.
    CheckHeldLine(c, a, watch, pid, "brltty", static_cast<int>(probes),
                  {"horavox: " + com + " (" + a.device +
                       "): another program changed the line's settings (brltty, pid " + p +
                       ": parity, other settings); put back to 9600 baud",
                   "horavox: " + com + " (" + a.device +
                       "): another program changed the line's settings (brltty, pid " + p +
                       ": 19200 baud, parity, other settings); put back to 9600 baud"},
                  {com + " 的设置被其他程序改动过（brltty，进程 " + p +
                       "：校验、其他设置），Horavox 已改回 9600 波特。" + advice,
                   com + " 的设置被其他程序改动过（brltty，进程 " + p +
                       "：19200 波特、校验、其他设置），Horavox 已改回 9600 波特。" + advice});
    const auto at19200 = std::count_if(watch.found.begin(), watch.found.end(),
                                       [](const auto& f) { return f.change.baud == 19200; });
    c.Check(watch.found.size() >= probes && at19200 > 0,
            std::to_string(watch.found.size()) + " finds (" + std::to_string(at19200) +
                " at 19200 baud) in " + std::to_string(probes) + " probes");
    c.Note("Horavox found brltty's line " + std::to_string(watch.found.size()) + " times, " +
           std::to_string(at19200) + " of them at 19200 baud");

    // The chip went to 19200 once a probe and back to 9600 each time.
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < probes; ++i) {
        expected.push_back("19230 baud 8N1, DTR on, RTS on");
        expected.push_back("9615 baud 8N1, DTR on, RTS on");
    }
    const auto told = ToldSince(a.board, before);
    c.Check(told == expected, "the chip was told " + Joined(told));
    // The board heard brltty's question twice a probe and nothing else: nothing that
    // reached Horavox came back.
    std::string questions;
    for (std::size_t i = 0; i < 2 * probes; ++i)
        questions += "\xff\xff\x0a";
    const auto heard = a.board.Heard(5s);
    c.Check(heard == questions, "the board heard " + (heard ? Hex(*heard) : "nothing"));
    if (heard == questions)
        c.Note("the board heard ff ff 0a " + std::to_string(2 * probes) +
               " times (the TSI driver's question for a display) and nothing else");
    // Every byte the board sent reached Horavox, or brltty while it waited for an answer.
    const std::size_t took = BytesBrlttyRead(text);
    s.PumpUntil([&] { return s.delivered.size() + took >= watch.sentBytes.size(); }, 5s);
    c.Check(s.delivered.size() + took == watch.sentBytes.size(),
            "of " + std::to_string(watch.sentBytes.size()) + " bytes sent, Horavox got " +
                std::to_string(s.delivered.size()) + " and brltty read " + std::to_string(took));
    c.Note("of " + std::to_string(watch.sentBytes.size()) + " bytes the board sent, brltty read " +
           std::to_string(took));
    // With brltty gone, the next report shows.
    ReportArrives(c, a, "10:59:00", "24.5");
    if (!c.Failures().empty()) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        for (std::size_t i = lines.size() > 80 ? lines.size() - 80 : 0; i < lines.size(); ++i)
            c.Note("brltty's log: " + lines[i]);
    }
    s.program.Shutdown();
}

} // namespace

int main(int argc, char** argv) {
    std::string ftdiControl, gadget, brltty;
    std::map<std::string, std::string> chipUdcs;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--ftdi")
            ftdiControl = value;
        else if (option == "--acm")
            gadget = value;
        else if (option == "--chip" && value.find('=') != std::string::npos)
            chipUdcs[value.substr(0, value.find('='))] = value.substr(value.find('=') + 1);
        else if (option == "--brltty")
            brltty = value;
    }
    if (ftdiControl.empty() && gadget.empty() && chipUdcs.empty()) {
        std::fprintf(stderr, "usage: driver_test [--ftdi CONTROL_PORT] [--acm GADGET_DIR] "
                             "[--chip NAME=UDC ...] [--brltty PROGRAM]\n");
        return 2;
    }
    // The boards' children are forked before any thread exists.
    std::vector<pid_t> children;
    std::map<std::string, int> controls;
    if (!gadget.empty()) {
        pid_t pid = -1;
        controls["cdc_acm"] = StartAcmBoard(gadget, pid);
        children.push_back(pid);
    }
    for (const auto& [chip, udc] : chipUdcs) {
        pid_t pid = -1;
        controls[chip] = StartChipBoard(chip, udc, pid);
        children.push_back(pid);
    }
    if (!ftdiControl.empty())
        controls["ftdi_sio"] = ::open(ftdiControl.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);

    int passed = 0, failed = 0;
    auto setupFailed = [&](const char* name, const std::string& why) {
        std::printf("not ok setup %s 0\n#   %s\n", name, why.c_str());
        std::fflush(stdout);
        ++failed;
    };
    std::vector<std::unique_ptr<BoardControl>> boards;
    std::vector<std::unique_ptr<Adapter>> adapters;
    for (const AdapterFacts& facts : kAdapters) {
        const auto control = controls.find(facts.name);
        if (control == controls.end())
            continue;
        if (control->second < 0) {
            setupFailed(facts.name, "no board to talk to");
            continue;
        }
        boards.push_back(std::make_unique<BoardControl>(control->second));
        BoardControl& board = *boards.back();
        const bool gadgetChip = chipUdcs.count(facts.name) > 0;
        std::string error;
        if (gadgetChip && !board.Replug(error)) {
            setupFailed(facts.name, "the gadget could not be plugged in: " + error);
            continue;
        }
        if (!WaitUntil([&] { return Openable(facts.device); }, 30s)) {
            setupFailed(facts.name, std::string(facts.device) + " never appeared");
            continue;
        }
        adapters.push_back(std::unique_ptr<Adapter>(new Adapter{facts, board, {}}));
        passed += Run(*adapters.back(), kScenarios, failed);
        if (gadgetChip)
            passed += Run(*adapters.back(), {{"line-errors", LineErrorsSeen}}, failed);
        if (facts.name == std::string("cp210x"))
            passed += Run(*adapters.back(), {{"reconfigured", ProberChangesTheHeldLine}}, failed);
        // Of the chips, only ftdi_sio counts line errors whatever the line's settings.
        if (facts.name == std::string("ft232r"))
            passed += Run(*adapters.back(), {{"garbled", LineErrorsGreyTheLabels}}, failed);
    }
    // Last, as brltty in USB mode takes the CH340 away for good; in serial mode it only
    // probes the port, first.
    for (auto& adapter : adapters) {
        if (!brltty.empty() && adapter->facts.name == std::string("ch341"))
            passed += Run(
                *adapter,
                {{"brltty-serial",
                  [&](Checks& c, Adapter& a) { BrlttyProbesTheHeldCh340(c, a, brltty); }},
                 {"brltty-usb", [&](Checks& c, Adapter& a) { BrlttyTakesTheCh340(c, a, brltty); }}},
                failed);
    }
    for (auto& board : boards)
        board->Ask("quit", 5s);
    for (pid_t pid : children)
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    std::printf("summary %d passed %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
