// The link against real USB-serial drivers: the program's core (Program, SerialLink and its
// POSIX port, no window) on an FTDI adapter (ftdi_sio, QEMU's usb-serial, its board played
// by driver_host on the host) and on a CDC ACM device (cdc_acm, a dummy_hcd gadget whose
// board is played by a child process on the gadget's tty). scripts/test-drivers runs it as
// the guest's init job:
//
//   driver_test [--ftdi CONTROL_PORT] [--acm GADGET_DIR]
//
// Each scenario prints "ok <scenario> <driver> <ms>" or "not ok ..." and the reasons.

#include "BoardClock.h"
#include "BoardServer.h"
#include "FakeWindow.h"
#include "LineState.h"

#include "program/Controls.h"
#include "program/LinkHealth.h"
#include "program/PortWords.h"
#include "program/Program.h"
#include "program/ProgramState.h"
#include "serial/PortList.h"
#include "serial/SerialLink.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace horavox;
using namespace horavox::drivers;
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

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

long long Ms(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Waits for a condition that nothing announces, looking every two milliseconds.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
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

// One run of the program against one adapter, as a user would have it: a window, the
// program-wide values and the link, kept across the scenarios.
struct Session {
    ProgramState state;
    testing::FakeWindow window;
    testing::Wakeups wakeups;
    Program program{state, window, wakeups.Hook()};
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

    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        int seen = 0;
        for (;;) {
            program.DeliverPending();
            if (done())
                return true;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return done();
            seen = wakeups.WaitPast(seen, std::min(left, std::chrono::milliseconds(50)));
        }
    }
};

// One adapter and the board behind it.
struct Adapter {
    std::string driver;  // the kernel driver that must have bound it
    int number;          // COMn
    std::string device;  // what COMn opens
    std::string renamed; // where it would come back while the old node is held open
    std::string product; // what the port box's tooltip names it by
    BoardControl& board;
    Session session;

    std::string Kernel() const { return device.substr(device.find_last_of('/') + 1); }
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
    c.Require(s.Link().IsOpen(),
              "COM" + std::to_string(a.number) + " did not open at " + std::to_string(baud));
    c.Check(s.Link().DevicePath() == a.device, "opened " + s.Link().DevicePath());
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
    const std::string line = std::to_string(a.number) + "  " + a.device + "  " + a.product;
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
    const std::string com = "COM" + std::to_string(a.number);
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
    c.Require(s.Link().IsOpen(), "COM" + std::to_string(a.number) + " did not open");
    c.Check(Threads() == threadsClosed + 1, "the open link has no reader thread of its own");

    s.window.melody = "L1,L2,L3,L4,L5,L6,L7,M1,";
    int pauses = 0;
    std::vector<Clock::duration> gaps; // from the end of one pause to the next: each Send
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
        std::this_thread::sleep_for(d);
        pauseEnded = Clock::now();
    };
    s.program.PlayMelody();
    const auto sent = Clock::now();
    const auto cpu = CpuTime() - cpuAtRest;
    const auto wall = sent - restStarted;

    c.Check(pauses == 8, "the melody paused " + std::to_string(pauses) + " times, not 8");
    // The notes after the unplug fail at once: far inside the write time-out.
    for (std::size_t i = 2; i < gaps.size(); ++i)
        c.Check(gaps[i] < s.Link().IoTimeout() / 4,
                "note " + std::to_string(i + 2) + " took " + std::to_string(Ms(gaps[i])) + " ms");
    c.Check(Ms(sent - pauseEnded) < Ms(s.Link().IoTimeout() / 4), "the closing 0 blocked");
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
    c.Check(Contains(said, "lost COM" + std::to_string(a.number) + " (" + a.device + ")"),
            "said '" + said + "'");
    c.Check(!s.Link().IsOpen() && !s.Link().Send("abcd"), "the lost link still sends");
    // What the window shows: the labels greyed, and the sentence naming the port and the
    // cause.
    const std::string com = "COM" + std::to_string(a.number);
    const std::string shown = DescribeHealth(s.program.Health(), std::chrono::steady_clock::now());
    c.Check(s.program.HealthState() == LinkState::Lost && Dimmed(s.program.HealthState()),
            "the health is not 'lost'");
    c.Check(shown.rfind(com + " 于 ", 0) == 0 &&
                Contains(shown, " 断开：设备已拔出。插回后请按“连接”"),
            "the window says '" + shown + "'");
    c.Note("the window says '" + shown + "'");
}

// After the unplug above: the adapter is back under its number and 连接 opens it.
void Replug(Checks& c, Adapter& a) {
    Session& s = a.session;
    s.diagnostics.clear();
    c.Require(WaitUntil([&] { return Exists(a.device); }, 10s), a.device + " is not back");
    Connect(a, "9600");
    c.Require(s.Link().IsOpen(), "COM" + std::to_string(a.number) + " did not open again");
    c.Check(s.Link().DevicePath() == a.device, "opened " + s.Link().DevicePath());
    ReportArrives(c, a, "10:00:00", "22.5");
    c.Check(s.program.HealthState() == LinkState::Connected, "the health is not 'connected'");
    MelodyArrives(c, a, "M1,", {8, 0});
    PortList(c, a);
    c.Check(s.diagnostics.empty(), "diagnostics on the replugged line");
    s.program.Shutdown();
}

struct Scenario {
    const char* name;
    std::function<void(Checks&, Adapter&)> run;
};

int RunAll(Adapter& a, int& failed) {
    const std::vector<Scenario> scenarios = {
        {"open-9600", [](Checks& c, Adapter& ad) { OpenAt(c, ad, 9600); }},
        {"open-250000", [](Checks& c, Adapter& ad) { OpenAt(c, ad, 250000); }},
        {"port-list", PortList},
        {"in-use", InUse},
        {"unplug", Unplug},
        {"replug", Replug},
    };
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
            std::printf("# %s %s: %s\n", scenario.name, a.driver.c_str(), note.c_str());
        if (checks.Failures().empty()) {
            ++passed;
            std::printf("ok %s %s %lld\n", scenario.name, a.driver.c_str(), ms);
        } else {
            ++failed;
            std::printf("not ok %s %s %lld\n", scenario.name, a.driver.c_str(), ms);
            for (const std::string& failure : checks.Failures())
                std::printf("#   %s\n", failure.c_str());
        }
        std::fflush(stdout);
    }
    return passed;
}

// The gadget's side of the ACM line, played in a child process so that its descriptors,
// thread-free as they are, never mix with the program's.
int StartAcmBoard(const std::string& gadget, pid_t& pid) {
    std::string udc;
    std::ifstream(gadget + "/UDC") >> udc;
    int channel[2];
    if (udc.empty() || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
        return -1;
    pid = ::fork();
    if (pid != 0) {
        ::close(channel[1]);
        return channel[0];
    }
    ::close(channel[0]);
    auto writeUdc = [gadget](const std::string& value, std::string& error) {
        std::ofstream out(gadget + "/UDC");
        out << value << '\n';
        out.flush();
        if (!out)
            error = "cannot write '" + value + "' to " + gadget + "/UDC";
        return static_cast<bool>(out);
    };
    BoardPlug plug;
    plug.reopenAfterReplug = true;
    plug.openLine = [](std::string& error) {
        const int fd = ::open("/dev/ttyGS0", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error = "open /dev/ttyGS0: " + std::string(std::strerror(errno));
            return -1;
        }
        // Raw: the tty would otherwise echo every note code back as status bytes.
        termios tio{};
        ::tcgetattr(fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
        return fd;
    };
    plug.unplug = [writeUdc](std::string& error) { return writeUdc("", error); };
    plug.replug = [writeUdc, udc](std::string& error) { return writeUdc(udc, error); };
    std::string error;
    const bool quit = ServeBoard(channel[1], plug, error);
    if (!quit)
        std::fprintf(stderr, "acm board: %s\n", error.c_str());
    ::_exit(quit ? 0 : 1);
}

} // namespace

int main(int argc, char** argv) {
    std::string ftdiControl, gadget;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--ftdi")
            ftdiControl = argv[i + 1];
        else if (option == "--acm")
            gadget = argv[i + 1];
    }
    if (ftdiControl.empty() && gadget.empty()) {
        std::fprintf(stderr, "usage: driver_test [--ftdi CONTROL_PORT] [--acm GADGET_DIR]\n");
        return 2;
    }
    // The board child is forked before any thread exists.
    pid_t acmPid = -1;
    const int acmControl = gadget.empty() ? -1 : StartAcmBoard(gadget, acmPid);
    int passed = 0, failed = 0;
    auto run = [&](const char* driver, int number, const std::string& kernel,
                   const std::string& product, int control) {
        if (control < 0) {
            std::printf("not ok setup %s 0\n#   no board to talk to\n", driver);
            ++failed;
            return;
        }
        BoardControl board(control);
        const std::string device = "/dev/" + kernel + "0";
        Adapter adapter{driver, number, device, "/dev/" + kernel + "1", product, board, {}};
        if (!WaitUntil([&] { return Exists(device); }, 30s)) {
            std::printf("not ok setup %s 0\n#   %s never appeared\n", driver, device.c_str());
            ++failed;
        } else {
            passed += RunAll(adapter, failed);
        }
        board.Ask("quit", 5s);
    };
    if (!ftdiControl.empty())
        run("ftdi_sio", 33, "ttyUSB", "QEMU USB SERIAL",
            ::open(ftdiControl.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!gadget.empty())
        run("cdc_acm", 65, "ttyACM", "Horavox ACM board", acmControl);
    if (acmPid > 0)
        ::waitpid(acmPid, nullptr, 0);
    std::printf("summary %d passed %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
