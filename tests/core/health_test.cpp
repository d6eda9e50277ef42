// How the link is doing, as the window shows it: the state, the sentence, and each reason a
// user can act on, found from the system (fake /sys and /proc trees, real holder processes,
// pty boards) or from a Windows error.

#include "CoreFixture.h"
#include "program/LinkHealth.h"
#include "program/PortWords.h"
#include "serial/PortList.h"

#include <doctest/doctest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

using namespace horavox;
using namespace horavox::testing;
using namespace std::chrono_literals;
using std::chrono::steady_clock;

namespace {

// The clock the tests start from: 14:02:11 of some day.
Moment At(std::chrono::seconds later) {
    const auto start = steady_clock::time_point{} + 100000s;
    const long long s = 14 * 3600 + 2 * 60 + 11 + later.count();
    return {start + later, static_cast<int>(s / 3600 % 24), static_cast<int>(s / 60 % 60),
            static_cast<int>(s % 60), std::nullopt};
}

} // namespace

TEST_CASE("each state reads as one sentence, greyed when failed, lost or silent") {
    LinkHealth connected;
    connected.state = LinkState::Connected;
    connected.port = 19;
    connected.baud = 9600;
    connected.since = At(0s);
    LinkHealth heard = connected;
    heard.lastByte = At(10s).steady;
    LinkHealth failed = connected;
    failed.state = LinkState::Failed;
    failed.port = 33;
    failed.error.problem = PortProblem::InUse;
    failed.error.holders = {{4242, "minicom"}};
    failed.error.holdersSought = true;
    LinkHealth lost = heard;
    lost.state = LinkState::Lost;
    lost.since = At(0s);
    lost.error.problem = PortProblem::HungUp;
    LinkHealth bare = failed;
    bare.error = {};
    bare.error.problem = PortProblem::SystemError;
    bare.error.step = PortStep::Open;
    bare.error.systemText = "Input/output error";

    struct Row {
        const char* name;
        LinkHealth health;
        std::chrono::seconds now;
        LinkState state;
        const char* sentence;
    };
    // What the user reads, as it stands.
    const char* const notYet = "尚未连接：填好端口号和波特率后请按“连接”";
    const char* const nothingYet = "COM19 已连接（9600 波特），还没有收到数据";
    const char* const silent =
        "COM19 已连接（9600 波特），但已 90 秒没有收到数据：开发板可能没有开机，或波特率不对";
    const Row rows[] = {
        {"not connected", LinkHealth{}, 0s, LinkState::NotConnected, notYet},
        {"just opened", connected, 0s, LinkState::Connected, nothingYet},
        {"opened, nothing for 89 s", connected, 89s, LinkState::Connected, nothingYet},
        {"opened, nothing for 90 s", connected, 90s, LinkState::Silent, silent},
        {"a byte 1 s ago", heard, 11s, LinkState::Connected,
         "COM19 已连接（9600 波特），最近数据 1 秒前"},
        {"a byte 89 s ago", heard, 99s, LinkState::Connected,
         "COM19 已连接（9600 波特），最近数据 89 秒前"},
        {"a byte 90 s ago", heard, 100s, LinkState::Silent, silent},
        {"failed", failed, 500s, LinkState::Failed,
         "COM33 无法打开：端口正被其他程序使用（minicom，进程 4242）。请先关闭它，再按“连接”"},
        {"failed with no advice", bare, 0s, LinkState::Failed,
         "COM33 无法打开：Input/output error"},
        {"lost, long ago", lost, 3600s, LinkState::Lost,
         "COM19 于 14:02:11 断开：设备已拔出。插回后请按“连接”"},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        const auto now = At(row.now).steady;
        CHECK(StateAt(row.health, now) == row.state);
        CHECK(DescribeHealth(row.health, now) == row.sentence);
    }
    CHECK_FALSE(Dimmed(LinkState::NotConnected));
    CHECK_FALSE(Dimmed(LinkState::Connected));
    CHECK(Dimmed(LinkState::Silent));
    CHECK(Dimmed(LinkState::Failed));
    CHECK(Dimmed(LinkState::Lost));
}

TEST_CASE("the ports present read as one Chinese line, Device Manager's names as they are") {
    CHECK(PresentPortsInChinese({}) == "现在没有任何串口");
    CHECK(PresentPortsInChinese({{19, "/dev/pts/3", "pseudo-terminal"},
                                 {33, "/dev/ttyUSB0", ""},
                                 {5, "COM5", "USB-SERIAL CH340 (COM5)"},
                                 {1, "COM1", ""},
                                 {3, "COM3", "\\Device\\Serial0"}}) ==
          "现有端口：COM19（/dev/pts/3，pseudo-terminal）、COM33（/dev/ttyUSB0）、"
          "USB-SERIAL CH340 (COM5)、COM1、COM3（\\Device\\Serial0）");
}

namespace {

// Sets the time zone of this process for as long as it lives (POSIX rules: "CST-8" is
// eight hours ahead of UTC), then puts the machine's back.
class TimeZone {
public:
    explicit TimeZone(const char* rule) {
        if (const char* before = std::getenv("TZ"))
            before_ = before;
        Set(rule);
    }
    ~TimeZone() { Set(before_ ? before_->c_str() : nullptr); }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    static void Set(const char* rule) {
#ifdef _WIN32
        _putenv_s("TZ", rule ? rule : "");
        _tzset();
#else
        if (rule)
            ::setenv("TZ", rule, 1);
        else
            ::unsetenv("TZ");
        ::tzset();
#endif
    }
    std::optional<std::string> before_;
};

} // namespace

TEST_CASE("the computer's clock leaves the time of day to be read when a moment is kept") {
    const Moment read = ClockNow();
    REQUIRE(read.wall.has_value());
    const Moment kept = WithLocalTime(read);
    CHECK_FALSE(kept.wall.has_value());
    CHECK(kept.steady == read.steady);
    // 1 700 000 000 s after 1970 began is 22:13:20 in Greenwich, 06:13:20 the next morning
    // in Beijing.
    struct Row {
        const char* zone;
        int hour, minute, second;
    };
    const Row rows[] = {{"UTC0", 22, 13, 20}, {"CST-8", 6, 13, 20}};
    for (const Row& row : rows) {
        CAPTURE(row.zone);
        const TimeZone zone(row.zone);
        Moment wall = read;
        wall.wall = std::time_t{1'700'000'000};
        const Moment local = WithLocalTime(wall);
        CHECK_FALSE(local.wall.has_value());
        CHECK(local.steady == read.steady);
        CHECK((local.hour == row.hour && local.minute == row.minute && local.second == row.second));
    }
    // A moment whose time of day is already there (a test's clock) stays as it is.
    const Moment given = WithLocalTime(At(5s));
    CHECK((given.hour == 14 && given.minute == 2 && given.second == 16));
}

TEST_CASE("a program that has not connected yet is neither greyed nor silent") {
    ProgramFixture f;
    Moment now = At(0s);
    f.state.now = [&] { return now; };
    f.program.ShowLinkHealth();
    CHECK(f.window.healthShown == 1);
    CHECK_FALSE(f.window.dimmed);
    CHECK(f.window.healthSentence == "尚未连接：填好端口号和波特率后请按“连接”");
    // Ticks change nothing, however long the window waits.
    now = At(3600s);
    f.program.CheckHourlyChime();
    CHECK(f.window.healthShown == 1);
    CHECK(f.program.HealthState() == LinkState::NotConnected);
}

#ifdef _WIN32
#include "serial/win32/WinPort.h"

#include <windows.h>

TEST_CASE("a Windows error says what to do: close the other program, or plug the adapter in "
          "again") {
    struct Row {
        unsigned long error;
        PortTrouble open;
        PortTrouble lost;
    };
    const PortTrouble replugOpen{"转换器没有响应（休眠或拔出之后常见）",
                                 "请拔下转换器再插上，然后按“连接”"};
    const PortTrouble replugLost{"设备已拔出或没有响应", "请拔下转换器再插上，然后按“连接”"};
    const PortTrouble inUse{"端口正被其他程序使用", "请先关闭它，再按“连接”"};
    const Row rows[] = {
        {ERROR_ACCESS_DENIED, inUse, {"读写失败：the message", "请按“连接”重新打开"}},
        {ERROR_SHARING_VIOLATION, inUse, {"读写失败：the message", "请按“连接”重新打开"}},
        {ERROR_GEN_FAILURE, replugOpen, replugLost},
        {ERROR_BAD_COMMAND, replugOpen, replugLost},
        {ERROR_OPERATION_ABORTED, replugOpen, replugLost},
        {ERROR_DEVICE_REMOVED, replugOpen, replugLost},
        {ERROR_BROKEN_PIPE, {"the message", ""}, replugLost},
        {ERROR_INVALID_PARAMETER,
         {"the message", ""},
         {"读写失败：the message", "请按“连接”重新打开"}},
    };
    for (const Row& row : rows) {
        CAPTURE(row.error);
        PortError open;
        open.problem = ProblemOfOpenError(row.error);
        open.step = PortStep::Open;
        open.systemText = "the message";
        CHECK(TroubleOf(open) == row.open);
        PortError lost;
        lost.problem = ProblemOfLostLine(row.error);
        lost.step = PortStep::Read;
        lost.systemText = "the message";
        CHECK(TroubleOf(lost) == row.lost);
    }
}
#endif

#ifndef _WIN32
#include "BoardFixture.h"
#include "HolderProcess.h"
#include "SkipCase.h"
#include "Waiting.h"
#include "serial/posix/PortTroublePosix.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <termios.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A system's /sys and /proc under one folder, with what the reasons look at: USB devices
// with their ids, ttys, processes with their names and open descriptors.
class FakeSystem {
public:
    explicit FakeSystem(const std::string& root) : root_(root) {}
    std::string Root() const { return root_.string(); }
    // A USB device at sys/devices/usb1/`port` with the given ids, listed in bus/usb/devices.
    void UsbDevice(const std::string& port, const std::string& vendor, const std::string& product) {
        const fs::path device = root_ / "sys/devices/usb1" / port;
        fs::create_directories(device / (port + ":1.0"));
        Put(device / "idVendor", vendor);
        Put(device / "idProduct", product);
        fs::create_directories(root_ / "sys/bus/usb/devices");
        fs::create_directory_symlink(device, root_ / "sys/bus/usb/devices" / port);
    }
    // The tty `name` on the first interface of the USB device at `port`.
    void UsbTty(const std::string& port, const std::string& name) {
        const fs::path iface = root_ / "sys/devices/usb1" / port / (port + ":1.0");
        fs::create_directories(iface / name / "tty" / name);
        fs::create_directories(root_ / "sys/class/tty" / name);
        fs::create_directory_symlink(iface, root_ / "sys/class/tty" / name / "device");
    }
    // brltty's udev rules where Ubuntu and brltty's own packages put them.
    void BrlttyRules() {
        fs::create_directories(root_ / "usr/lib/udev/rules.d");
        Put(root_ / "usr/lib/udev/rules.d/85-brltty.rules", "# brltty");
    }
    // A process; each of `open` is a descriptor on that file.
    void Process(long pid, const std::string& name, const std::vector<std::string>& open = {}) {
        const fs::path dir = root_ / "proc" / std::to_string(pid);
        fs::create_directories(dir / "fd");
        Put(dir / "comm", name);
        int fd = 3;
        for (const std::string& file : open)
            fs::create_symlink(file, dir / "fd" / std::to_string(fd++));
    }

private:
    static void Put(const fs::path& file, const std::string& text) {
        std::ofstream(file) << text << "\n";
    }
    fs::path root_;
};

// An open the system refused with `error`, as the port reports it.
PortError Failure(PortProblem problem, int error) {
    PortError f;
    f.problem = problem;
    f.step = PortStep::Open;
    f.systemError = error;
    f.systemText = "the system's words";
    return f;
}

const char* const kNoPort = "没有这个端口";

} // namespace

TEST_CASE("reasons found in /sys and /proc: brltty, ModemManager, the programs holding a port") {
    const std::string brlttyAdvice =
        "不必卸载 brltty：把 /usr/lib/udev/rules.d/85-brltty.rules 复制到 /etc/udev/rules.d/，"
        "在副本中删去含 1a86/7523 的一行，然后重新插入转换器";
    struct Row {
        const char* name;
        std::function<void(FakeSystem&)> make;
        PortError failure;
        const char* device;
        PortTrouble expected;
    };
    const Row rows[] = {
        {"brltty took a CH340 by its udev rule",
         [](FakeSystem& s) {
             s.UsbDevice("1-1", "1a86", "7523");
             s.BrlttyRules();
             s.Process(812, "brltty");
         },
         Failure(PortProblem::NoSuchDevice, ENOENT),
         "/dev/ttyUSB0",
         {"盲文显示服务 brltty 接管了 CH340/CH341 转换器（1a86:7523），所以它没有串口",
          brlttyAdvice}},
        {"brltty took a CH341 by its udev rule",
         [](FakeSystem& s) {
             s.UsbDevice("1-1", "1a86", "5523");
             s.BrlttyRules();
             s.Process(812, "brltty");
         },
         Failure(PortProblem::NoSuchDevice, ENOENT),
         "/dev/ttyUSB0",
         {"盲文显示服务 brltty 接管了 CH340/CH341 转换器（1a86:5523），所以它没有串口",
          "不必卸载 brltty：把 /usr/lib/udev/rules.d/85-brltty.rules 复制到 /etc/udev/rules.d/，"
          "在副本中删去含 1a86/5523 的一行，然后重新插入转换器"}},
        {"brltty's service took a CH340 (Debian: no udev rule)",
         [](FakeSystem& s) {
             s.UsbDevice("1-1", "1a86", "7523");
             s.Process(812, "brltty");
         },
         Failure(PortProblem::NoSuchDevice, ENOENT),
         "/dev/ttyUSB0",
         {"盲文显示服务 brltty 接管了 CH340/CH341 转换器（1a86:7523），所以它没有串口",
          "不必卸载 brltty：它作为系统服务自动识别盲文显示器。没有盲文显示器的话，运行 sudo "
          "systemctl disable --now brltty；有的话，在 /etc/brltty.conf 中写明它的 "
          "braille-driver（不用 auto）。然后重新插入转换器"}},
        {"a CH340 without a tty, but no brltty",
         [](FakeSystem& s) { s.UsbDevice("1-1", "1a86", "7523"); },
         Failure(PortProblem::NoSuchDevice, ENOENT),
         "/dev/ttyUSB0",
         {kNoPort, "现在没有任何串口"}},
        {"brltty runs, but the CH340 has its tty: a wrong number",
         [](FakeSystem& s) {
             s.UsbDevice("1-1", "1a86", "7523");
             s.UsbTty("1-1", "ttyUSB0");
             s.Process(812, "brltty");
         },
         Failure(PortProblem::NoSuchDevice, ENOENT),
         "/dev/ttyUSB1",
         {kNoPort, "现有端口：COM33（/dev/ttyUSB0）"}},
        {"brltty runs beside another adapter",
         [](FakeSystem& s) {
             s.UsbDevice("1-1", "0403", "6001");
             s.Process(812, "brltty");
         },
         Failure(PortProblem::NoSuchDevice, ENOENT),
         "/dev/ttyUSB0",
         {kNoPort, "现在没有任何串口"}},
        {"ModemManager probes a ttyACM",
         [](FakeSystem& s) {
             s.UsbDevice("1-2", "2e8a", "000a");
             s.UsbTty("1-2", "ttyACM0");
             s.Process(900, "ModemManager", {"/dev/ttyACM0"});
         },
         Failure(PortProblem::InUse, EBUSY),
         "/dev/ttyACM0",
         {"ModemManager 正在探测这个设备（新插入的 ttyACM 设备会被它占用几秒）",
          "请稍等几秒再按“连接”；要它不再碰这个设备，请加 udev 规则 ATTRS{idVendor}==\"2e8a\", "
          "ATTRS{idProduct}==\"000a\", ENV{ID_MM_DEVICE_IGNORE}=\"1\""}},
        {"ModemManager runs, a ttyACM busy with no USB device known",
         [](FakeSystem& s) { s.Process(900, "ModemManager"); },
         Failure(PortProblem::InUse, EBUSY),
         "/dev/ttyACM3",
         {"ModemManager 正在探测这个设备（新插入的 ttyACM 设备会被它占用几秒）",
          "请稍等几秒再按“连接”；要它不再碰这个设备，请加 udev 规则 KERNEL==\"ttyACM3\", "
          "ENV{ID_MM_DEVICE_IGNORE}=\"1\""}},
        {"ModemManager runs, but the busy port is a ttyUSB",
         [](FakeSystem& s) {
             s.Process(900, "ModemManager");
             s.Process(4242, "minicom", {"/dev/null", "/dev/ttyUSB0"});
         },
         Failure(PortProblem::InUse, EBUSY),
         "/dev/ttyUSB0",
         {"端口正被其他程序使用（minicom，进程 4242）", "请先关闭它，再按“连接”"}},
        {"a ttyACM busy without ModemManager",
         [](FakeSystem& s) { s.Process(4242, "minicom", {"/dev/ttyACM0"}); },
         Failure(PortProblem::InUse, EBUSY),
         "/dev/ttyACM0",
         {"端口正被其他程序使用（minicom，进程 4242）", "请先关闭它，再按“连接”"}},
        {"two programs hold it (the kernel lock)",
         [](FakeSystem& s) {
             s.Process(4300, "screen", {"/dev/ttyUSB0"});
             s.Process(77, "picocom", {"/dev/ttyUSB0"});
             s.Process(78, "bash", {"/dev/ttyUSB1"});
         },
         Failure(PortProblem::InUse, EWOULDBLOCK),
         "/dev/ttyUSB0",
         {"端口正被其他程序使用（picocom，进程 77；screen，进程 4300）",
          "请先关闭这些程序，再按“连接”"}},
        {"nobody we may see holds it",
         [](FakeSystem&) {},
         Failure(PortProblem::InUse, EBUSY),
         "/dev/ttyUSB0",
         {"端口正被其他程序使用", "请先关闭使用它的程序，再按“连接”"}},
        {"another error stays the system's",
         [](FakeSystem&) {},
         Failure(PortProblem::SystemError, EIO),
         "/dev/ttyUSB0",
         {"the system's words", ""}},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        TempPortDir dir;
        FakeSystem system(dir.Path());
        row.make(system);
        PortError found = row.failure;
        found.device = row.device;
        FindWhyOpenFailed(found, system.Root());
        // The link lists the ports there are beside a port that is not there.
        if (found.problem == PortProblem::NoSuchDevice)
            found.present = PresentPorts(system.Root() + "/sys", "");
        CHECK(TroubleOf(found) == row.expected);
    }
}

TEST_CASE_FIXTURE(BoardFixture, "连接 on a port that is not there names the ports present") {
    PtyBoard board(dir.Path(), 19);
    Moment now = At(0s);
    state.now = [&] { return now; };
    for (const char* port : {"7", "200"}) { // a number in the folder, one past COM96
        CAPTURE(port);
        CHECK_FALSE(Connect(port));
        CHECK(window.dimmed);
        CHECK(window.healthSentence == "COM" + std::string(port) +
                                           " 无法打开：没有这个端口。现有端口：COM19（" +
                                           board.SlavePath() + "，pseudo-terminal）");
    }
    // The captions stay as they are; standard error has one line an attempt.
    CHECK(window.timeCaption == kPleaseConnect);
    CHECK(window.captionsSet == 0);
    CHECK(diagnostics.size() == 2);
}

namespace {

// 连接 on COM19, held by the program `holder`: greyed, and the sentence names the holder.
void CheckHeldBy(BoardFixture& f, const HolderProcess& holder) {
    CHECK_FALSE(f.Connect());
    CHECK(f.window.dimmed);
    CHECK(f.window.healthSentence == "COM19 无法打开：端口正被其他程序使用（sleep，进程 " +
                                         std::to_string(holder.Pid()) +
                                         "）。请先关闭它，再按“连接”");
    CHECK(f.diagnostics.size() == 1);
}

} // namespace

TEST_CASE_FIXTURE(BoardFixture, "连接 on a port another program holds names it and its id") {
    PtyBoard board(dir.Path(), 19);
    HolderProcess holder(board.SlavePath()); // the kernel lock
    REQUIRE(holder.Ready());
    CheckHeldBy(*this, holder);
}

TEST_CASE_FIXTURE(BoardFixture,
                  "连接 on a port whose lock file another program holds names it and its id") {
    if (!LockDirectoryWritable()) {
        SkipCase("the lock folder is not writable here");
        return;
    }
    PtyBoard board(dir.Path(), 19);
    HolderProcess holder;
    REQUIRE(holder.Ready());
    const std::string lock = LockFileOf(board.SlavePath());
    {
        std::ofstream out(lock);
        out << "      " << holder.Pid() << "\n";
        REQUIRE(out.good());
    }
    CheckHeldBy(*this, holder);
    ::unlink(lock.c_str());
}

TEST_CASE_FIXTURE(BoardFixture, "a working port turns the labels back at the first byte; 90 s of "
                                "silence and a hang-up grey them") {
    PtyBoard board(dir.Path(), 19);
    Moment now = At(0s);
    state.now = [&] { return now; };
    // A failed attempt first: greyed.
    CHECK_FALSE(Connect("18"));
    CHECK(window.dimmed);
    diagnostics.clear();

    REQUIRE(Connect("19"));
    CHECK_FALSE(window.dimmed);
    CHECK(window.healthSentence == "COM19 已连接（9600 波特），还没有收到数据");
    REQUIRE(board.Send(TimeBytes(9, 41)));
    REQUIRE(ShowsTime("09:41"));
    CHECK(window.healthSentence == "COM19 已连接（9600 波特），最近数据 0 秒前");

    // The sentence asked for ages the last byte; the window is told only when the tick
    // finds the silence at 90 s, not once a second.
    struct Step {
        std::chrono::seconds at;
        bool dimmed;
        const char* sentence;
        bool told;
    };
    const Step steps[] = {
        {1s, false, "COM19 已连接（9600 波特），最近数据 1 秒前", false},
        {89s, false, "COM19 已连接（9600 波特），最近数据 89 秒前", false},
        {90s, true,
         "COM19 已连接（9600 波特），但已 90 秒没有收到数据：开发板可能没有开机，或波特率不对",
         true},
        {600s, true,
         "COM19 已连接（9600 波特），但已 600 秒没有收到数据：开发板可能没有开机，或波特率不对",
         false},
    };
    for (const Step& step : steps) {
        CAPTURE(step.at.count());
        const int toldBefore = window.healthShown;
        now = At(step.at);
        program.CheckHourlyChime();
        CHECK(window.dimmed == step.dimmed);
        CHECK(program.HealthSentence() == step.sentence);
        CHECK(window.healthShown == toldBefore + (step.told ? 1 : 0));
        if (step.told)
            CHECK(window.healthSentence == step.sentence);
    }
    // One byte, and they are back in the usual colour.
    now = At(601s);
    REQUIRE(board.Send(TimeBytes(9, 52)));
    REQUIRE(ShowsTime("09:52"));
    CHECK_FALSE(window.dimmed);
    CHECK(window.healthSentence == "COM19 已连接（9600 波特），最近数据 0 秒前");
    CHECK(diagnostics.empty());

    // The cable is pulled at 14:12:13: greyed, the time named, the last values kept.
    now = At(602s);
    board.HangUp();
    REQUIRE(PumpUntil([&] { return !diagnostics.empty(); }, 10s));
    CHECK(window.dimmed);
    CHECK(window.healthSentence == "COM19 于 14:12:13 断开：设备已拔出。插回后请按“连接”");
    CHECK(program.HealthState() == LinkState::Lost);
    CHECK(window.timeCaption == "09:52");
    // Later ticks keep the loss as it was.
    now = At(700s);
    program.CheckHourlyChime();
    CHECK(window.healthSentence == "COM19 于 14:12:13 断开：设备已拔出。插回后请按“连接”");
    CHECK(diagnostics.size() == 1);
}

TEST_CASE_FIXTURE(BoardFixture, "a write that stops part-way is a lost line, said so") {
    PtyBoard board(dir.Path(), 19);
    REQUIRE(Connect());
    board.PauseReading();
    const std::string code("\x08\x00\x00\x00", 4);
    bool stopped = false;
    for (int i = 0; i < 1'000'000 && !stopped; ++i)
        stopped = !Link().Send("\x7F") || !Link().Send(code);
    REQUIRE(stopped);
    REQUIRE(PumpUntil([&] { return !diagnostics.empty(); }, 10s));
    CHECK(window.dimmed);
    CHECK(window.healthSentence.find(
              " 断开：写入中途停止，开发板会读错之后的音符。请按“连接”重新打开") !=
          std::string::npos);
    board.ResumeReading();
}

namespace {

// As brltty sets a line while it probes it for a braille display: raw at 19200 baud, breaks
// and parity errors ignored, no output processing, reads that return at once (VMIN and
// VTIME 0).
void BrlttyProbing(termios& tio) {
    tio.c_iflag = IGNBRK | IGNPAR;
    tio.c_oflag = 0;
    tio.c_cflag = CS8 | CREAD | CLOCAL;
    tio.c_lflag = IEXTEN;
    for (cc_t& c : tio.c_cc)
        c = 0;
    ::cfsetispeed(&tio, B19200);
    ::cfsetospeed(&tio, B19200);
}

// COM19 held with the board's 09:41 shown; then another program puts its line on it. Only
// root opens a line another program holds (the kernel's lock keeps out only others), so
// elsewhere the case is skipped.
struct ChangedLineFixture : BoardFixture {
    PtyBoard board{dir.Path(), 19};
    std::optional<LineProber> prober;

    bool ChangeLine(void (*setLine)(termios&)) {
        REQUIRE(Connect());
        REQUIRE(board.Send(TimeBytes(9, 41)));
        REQUIRE(ShowsTime("09:41"));
        if (::geteuid() != 0) {
            SkipCase("only root opens a line another program holds");
            return false;
        }
        prober.emplace(board.SlavePath(), setLine);
        REQUIRE(prober->Ready());
        return true;
    }
    std::string ProberPid() const { return std::to_string(prober->Pid()); }
};

} // namespace

TEST_CASE_FIXTURE(ChangedLineFixture,
                  "a program that changes the held line is named, and the line is "
                  "put back at the next tick") {
    if (!ChangeLine(CookedWithEcho))
        return;
    program.CheckHourlyChime();
    CHECK(window.dimmed);
    CHECK(window.healthSentence == "COM19 的设置被其他程序改动过（sleep，进程 " + ProberPid() +
                                       "：19200 波特、按行输入、回显），Horavox 已改回 9600 "
                                       "波特。请关闭它，免得再次改动");
    REQUIRE(diagnostics.size() == 1);
    CHECK(diagnostics.front() == "horavox: COM19 (" + board.LinkPath() +
                                     "): another program changed the line's settings (sleep, "
                                     "pid " +
                                     ProberPid() +
                                     ": 19200 baud, line-by-line input, echo); put back to 9600 "
                                     "baud");
    // The line is raw at 9600 again, the board's reports show, and none is echoed back.
    const termios now = board.SlaveSettings();
    CHECK(::cfgetospeed(&now) == B9600);
    CHECK((now.c_lflag & (ICANON | ECHO)) == 0);
    RecordDelivered();
    REQUIRE(board.Send(TimeBytes(9, 42)));
    CHECK(ShowsTime("09:42"));
    CHECK(delivered == TimeBytes(9, 42));
    // An echoing line would have sent those bytes straight back to the board.
    CHECK_FALSE(board.WaitForBytes(1, 2s));
}

TEST_CASE_FIXTURE(ChangedLineFixture,
                  "a line another program left cooked reads the board's 04 as an "
                  "end of file, and the link stays open") {
    if (!ChangeLine(CookedWithEcho))
        return;
    // 04 (a temperature of 4x ℃ starts with it) is the end-of-file character: alone on a
    // line, it makes the reader's read say 0 bytes, as a hung-up line's does. The report
    // after it comes once its line ends.
    REQUIRE(board.Send("\x04"));
    REQUIRE(board.Send(TimeBytes(9, 42) + "\n"));
    CHECK(ShowsTime("09:42"));
    CHECK(Link().IsOpen());
    CHECK(diagnostics.empty());
}

TEST_CASE_FIXTURE(ChangedLineFixture, "brltty's probing line is named as what it changes, echo not "
                                      "among it") {
    if (!ChangeLine(BrlttyProbing))
        return;
    program.CheckHourlyChime();
    // Echo is off on both lines; only the flags that say how it would be done differ.
    CHECK(window.healthSentence == "COM19 的设置被其他程序改动过（sleep，进程 " + ProberPid() +
                                       "：19200 波特、校验、其他设置），Horavox 已改回 9600 "
                                       "波特。请关闭它，免得再次改动");
    CHECK(diagnostics ==
          std::vector<std::string>{"horavox: COM19 (" + board.LinkPath() +
                                   "): another program changed the line's settings (sleep, pid " +
                                   ProberPid() +
                                   ": 19200 baud, parity, other settings); put back to 9600 baud"});
}
#endif
