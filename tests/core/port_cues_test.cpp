// What the program does and says when a port fails, stalls or goes away, through ports that
// do so on cue (FakePort.h): the same cases on Linux and under Wine, with no device and no
// waiting on a real line.

#include "CoreFixture.h"
#include "FakePort.h"
#include "Wire.h"

#include <doctest/doctest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace horavox;
using namespace horavox::testing;
using namespace std::chrono_literals;

namespace {

// Where COM19 leads with the port folder "ports".
#ifdef _WIN32
const std::string kCom19 = "\\\\.\\COM19";
#else
// With the port folder set to "ports", COM19 resolves to the entry com19 inside it. The tests
// compare this string with the device the fake ports were asked to open and with the device named
// in each standard-error line.
const std::string kCom19 = "ports/com19";
#endif

// A program whose ports are cues, at 14:02:11 by its clock, with its stderr lines kept.
struct CueFixture {
    FakePorts ports; // outlives the program, whose link holds its ports
    // Declared after ports, so it is destroyed first: members are destroyed in reverse order of
    // declaration.
    ProgramFixture f;
    // Every diagnostic line, in order. Tests compare the whole vector, so an event that is said
    // twice or not at all fails.
    std::vector<std::string> lines;

    CueFixture() {
        // portDir is set after Setup so that it stays "ports" and COM19 resolves to kCom19.
        f.state.ports = ports.Setup();
        f.state.ports.portDir = "ports";
        // The clock never moves: wall time 14:02:11 is the time quoted in each "于 14:02:11 断开"
        // sentence, and a fixed steady time makes the connected sentence read "最近数据 0 秒前".
        f.state.now = [] {
            return Moment{std::chrono::steady_clock::time_point{} + 1000s, 14, 2, 11, std::nullopt};
        };
        f.program.SetDiagnosticSink([this](const std::string& line) { lines.push_back(line); });
    }
    // ConnectDevice returns nothing, so success is read from the link afterwards.
    bool Connect() {
        f.program.ConnectDevice();
        return f.program.Link().IsOpen();
    }
};

// Builds the error a fake port raises. step defaults to Open; rows that fail later pass
// ReadSettings or ApplySettings. Callers set holders, lock, owner and ids on the result
// afterwards.
PortError Refusal(PortProblem problem, const std::string& text, PortStep step = PortStep::Open) {
    PortError e;
    e.problem = problem;
    e.step = step;
    e.systemText = text;
    return e;
}

} // namespace

TEST_CASE("a port that will not open: one sentence in the window, one line on standard error") {
    struct Row {
        const char* name;
        PortError error;
        const char* baud;
        std::string sentence; // after "COM19 无法打开："
        std::string line;     // after "horavox: cannot open COM19 (<device>): "
    };
    // Holders were looked for and two were found, so the sentence names both with their pids and
    // asks to close "these programs" (这些程序).
    PortError twoHolders = Refusal(PortProblem::InUse, "Resource temporarily unavailable");
    twoHolders.holders = {{77, "picocom"}, {4300, "screen"}};
    twoHolders.holdersSought = true;
    // The lock path appears only in the standard-error line, and the holder comes from holders.
    // lockOwner matches the pid named there.
    PortError lockFile = Refusal(PortProblem::InUse, "Device or resource busy");
    lockFile.lockPath = "/run/lock/LCK..ttyUSB0";
    lockFile.lockOwner = 4242;
    lockFile.holders = {{4242, "minicom"}};
    lockFile.holdersSought = true;
    // A copy with no lock and no holders, while holdersSought stays true: the text names nobody
    // and asks to close "the program using it" (使用它的程序).
    PortError nobodySeen = lockFile;
    nobodySeen.lockPath.clear();
    nobodySeen.holders.clear();
    // holdersSought is left false, so the sentence says only "请先关闭它". Compare the previous row,
    // where holders were looked for and none was found.
    PortError unsought = Refusal(PortProblem::InUse, "Access is denied");
    // A known owner group, dialout here, is what the usermod advice names.
    PortError group = Refusal(PortProblem::Permission, "Permission denied");
    group.ownerKnown = true;
    group.owner = {"root", "dialout", "0660", "ttyUSB0", true};
    // Both the USB id and the rules path go into the window sentence. The standard-error line
    // names the id but not the path.
    PortError brltty = Refusal(PortProblem::SeizedByBrltty, "No such file or directory");
    brltty.usbId = "1a86:7523";
    brltty.brlttyRules = "/usr/lib/udev/rules.d/85-brltty.rules";
    // The udev rule in both texts splits usbId "2e8a:000a" into idVendor "2e8a" and idProduct
    // "000a".
    PortError modem = Refusal(PortProblem::ModemManager, "Device or resource busy");
    modem.kernelName = "ttyACM0";
    modem.usbId = "2e8a:000a";
    // Fails at ApplySettings with the window's baud set to the same 250001, which the texts quote.
    PortError rate = Refusal(PortProblem::BaudRate, "Invalid argument", PortStep::ApplySettings);
    rate.baud = 250001;
    const Row rows[] = {
        {"held by two programs", twoHolders, "9600",
         "端口正被其他程序使用（picocom，进程 77；screen，进程 "
         "4300）。请先关闭这些程序，再按“连接”",
         "the port is in use by another program (picocom, pid 77; screen, pid 4300)"},
        {"a lock file names its program", lockFile, "9600",
         "端口正被其他程序使用（minicom，进程 4242）。请先关闭它，再按“连接”",
         "the port is locked by another program (/run/lock/LCK..ttyUSB0) (minicom, pid 4242)"},
        {"busy, and no holder to be seen", nobodySeen, "9600",
         "端口正被其他程序使用。请先关闭使用它的程序，再按“连接”",
         "the port is in use by another program"},
        {"busy where holders cannot be looked for", unsought, "9600",
         "端口正被其他程序使用。请先关闭它，再按“连接”", "the port is in use by another program"},
        {"refused, with the group to join", group, "9600",
         "没有权限打开设备。请把用户加入 dialout 组（sudo usermod -aG dialout "
         "$USER），然后重新登录",
         "Permission denied; add your user to the group dialout that owns the device, e.g. 'sudo "
         "usermod -aG dialout $USER', then log in again"},
        {"brltty took the adapter", brltty, "9600",
         "盲文显示服务 brltty 接管了 CH340/CH341 转换器（1a86:7523），所以它没有串口。不必卸载 "
         "brltty：把 /usr/lib/udev/rules.d/85-brltty.rules 复制到 "
         "/etc/udev/rules.d/，在副本中删去含 "
         "1a86/7523 的一行，然后重新插入转换器",
         "No such file or directory; the braille display service brltty took the CH340/CH341 "
         "adapter (1a86:7523), so it has no serial port"},
        {"ModemManager probes it", modem, "9600",
         "ModemManager 正在探测这个设备（新插入的 ttyACM 设备会被它占用几秒）。请稍等几秒再按“连接”"
         "；要它不再碰这个设备，请加 udev 规则 ATTRS{idVendor}==\"2e8a\", "
         "ATTRS{idProduct}==\"000a\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"",
         "Device or resource busy; ModemManager is probing this new device; wait a few seconds, "
         "or keep it away with a udev rule ATTRS{idVendor}==\"2e8a\", ATTRS{idProduct}==\"000a\", "
         "ENV{ID_MM_DEVICE_IGNORE}=\"1\""},
        {"the driver refuses the rate", rate, "250001",
         "不支持波特率 250001。请填写开发板的波特率，例如 9600",
         "baud rate 250001 is not supported: Invalid argument"},
        {"the adapter does not answer", Refusal(PortProblem::Unresponsive, "the adapter's words"),
         "9600", "转换器没有响应（休眠或拔出之后常见）。请拔下转换器再插上，然后按“连接”",
         "the adapter's words"},
        {"no serial port",
         Refusal(PortProblem::NotSerial, "Inappropriate ioctl for device", PortStep::ReadSettings),
         "9600", "不是串口：Inappropriate ioctl for device",
         "not a serial port: Inappropriate ioctl for device"},
        {"the settings refused",
         Refusal(PortProblem::SystemError, "Invalid argument", PortStep::ApplySettings), "9600",
         "驱动不接受串口参数：Invalid argument",
         "the driver refused the line settings: Invalid argument"},
    };
    // Each row gets a fresh CueFixture, so the open count and the lines start empty.
    for (const Row& row : rows) {
        CAPTURE(row.name);
        CueFixture c;
        c.ports.refuse = row.error;
        c.f.window.baud = row.baud;
        CHECK_FALSE(c.Connect());
        // Exactly one open attempt: a refusal is not retried.
        CHECK(c.ports.Opens() == 1);
        CHECK(c.ports.Device() == kCom19);
        CHECK(c.f.window.dimmed);
        CHECK(c.f.window.healthSentence == "COM19 无法打开：" + row.sentence);
        CHECK(c.lines ==
              std::vector<std::string>{"horavox: cannot open COM19 (" + kCom19 + "): " + row.line});
        // Nothing goes anywhere, and the captions stay the design's.
        CHECK_FALSE(c.f.program.Link().Send("abcd"));
        CHECK(c.ports.Written().empty());
        // The time caption stays at kPleaseConnect, because no report was ever decoded.
        CHECK(c.f.window.timeCaption == kPleaseConnect);
    }
}

TEST_CASE("a line that goes away is said once, after the bytes it brought") {
    struct Row {
        const char* name;
        PortProblem problem;
        int error;
        const char* text;
        // error is the number passed to HangUp with the text. With error 0 and no text the line
        // carries no system words; with "Input/output error" they follow a colon.
        std::string sentence; // after "COM19 于 14:02:11 断开："
        std::string line;     // between "horavox: lost COM19 (<device>): " and "; press 连接…"
    };
    const Row rows[] = {
        {"an adapter unplugged", PortProblem::HungUp, 0, "", "设备已拔出。插回后请按“连接”",
         "the line hung up (device unplugged or closed)"},
        {"a read that finds the device gone", PortProblem::HungUp, 5, "Input/output error",
         "设备已拔出。插回后请按“连接”", "the line hung up: Input/output error"},
        {"an adapter gone on Windows", PortProblem::AdapterGone, 31, "the adapter's words",
         "设备已拔出或没有响应。请拔下转换器再插上，然后按“连接”",
         "reading failed: the adapter's words"},
        {"a read that fails", PortProblem::LineFailed, 71, "Protocol error",
         "读写失败：Protocol error。请按“连接”重新打开", "reading failed: Protocol error"},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        CueFixture c;
        REQUIRE(c.Connect());
        // A report is queued before the hang-up so that the check below can prove bytes read
        // before the loss are still decoded.
        c.ports.Receive(TimeBytes(9, 41));
        c.ports.HangUp(row.problem, row.error, row.text);
        // Pumping runs the program's event loop until the single loss line appears, or fails after
        // 10 s.
        REQUIRE(c.f.PumpUntil([&] { return !c.lines.empty(); }, 10s));
        // The report that came before the loss is shown, then the loss.
        CHECK(c.f.window.timeCaption == "09:41");
        CHECK_FALSE(c.f.program.Link().IsOpen());
        CHECK_FALSE(c.ports.IsOpen()); // the link let the port go
        CHECK(c.f.window.dimmed);
        CHECK(c.f.window.healthSentence == "COM19 于 14:02:11 断开：" + row.sentence);
        CHECK(c.lines == std::vector<std::string>{"horavox: lost COM19 (" + kCom19 + "): " +
                                                  row.line + "; press 连接 to open it again"});
        // Later ticks keep it as it was; 连接 opens the port again.
        c.f.program.CheckHourlyChime();
        CHECK(c.lines.size() == 1);
        // Connecting again counts as a second open and clears the grey.
        REQUIRE(c.Connect());
        CHECK(c.ports.Opens() == 2);
        CHECK_FALSE(c.f.window.dimmed);
    }
}

TEST_CASE("a write that stops part-way loses the line; one the line does not take keeps it") {
    // One four-byte note: code 0x08 followed by three zero bytes.
    const std::string code(1, '\x08');
    const std::string note = code + std::string(3, '\0');
    struct Row {
        const char* name;
        std::size_t writable; // what the line takes in all
        bool lost;
    };
    // With writable 6, the first note takes 4 bytes and the second only 2, so the write stops
    // part-way and the line is lost ("2 of 4 bytes"). With writable 4, the second note gets no
    // bytes at all: Send fails, but the link stays open and nothing is said.
    for (const Row& row : {Row{"two bytes of the second note go out, then nothing", 6, true},
                           Row{"a note the line takes none of: the link stays", 4, false}}) {
        CAPTURE(row.name);
        CueFixture c;
        REQUIRE(c.Connect());
        c.ports.writable = row.writable;
        CHECK(c.f.program.Link().Send(note));
        CHECK_FALSE(c.f.program.Link().Send(note));
        // The tick that follows the failed send is where a loss reaches the window.
        c.f.program.CheckHourlyChime();
        // The port holds exactly the bytes it accepted, cut from the two notes sent back to back.
        CHECK(c.ports.Written() == (note + note).substr(0, row.writable));
        CHECK(c.f.program.Link().IsOpen() == !row.lost);
        CHECK(c.f.window.dimmed == row.lost);
        if (!row.lost) {
            CHECK(c.lines.empty());
            continue;
        }
        CHECK(c.f.window.healthSentence ==
              "COM19 于 14:02:11 断开：写入中途停止，开发板会读错之后的音符。请按“连接”重新打开");
        CHECK(c.lines ==
              std::vector<std::string>{"horavox: lost COM19 (" + kCom19 +
                                       "): a write stopped after 2 of 4 bytes, so the board "
                                       "would read every later code out of step; press 连接 to "
                                       "open it again"});
    }
}

TEST_CASE("a write the system fails loses the line: the rest of the melody goes nowhere, in "
          "time") {
    CueFixture c;
    REQUIRE(c.Connect());
    // Every write now fails with this system text, whatever its size.
    c.ports.writeFails = Refusal(PortProblem::LineFailed, "The parameter is incorrect");
    c.f.window.melody = "L1,L2,L3,";
    // "L1,L2,L3," cuts into three notes, so three pauses still happen although nothing reaches the
    // port; the closing 0 gets no pause.
    c.f.program.PlayMelody();
    CHECK(c.f.pauses == std::vector<std::chrono::milliseconds>(3, 500ms));
    REQUIRE(c.f.PumpUntil([&] { return !c.lines.empty(); }, 10s));
    CHECK(c.ports.Written().empty());
    CHECK(c.f.window.healthSentence ==
          "COM19 于 14:02:11 断开：读写失败：The parameter is incorrect。请按“连接”重新打开");
    CHECK(c.lines == std::vector<std::string>{"horavox: lost COM19 (" + kCom19 +
                                              "): writing failed: The parameter is "
                                              "incorrect; press 连接 to open it again"});
}

TEST_CASE("bytes that do not look like the board's grey the labels and say why; its own bring "
          "them back") {
    // The window's rate of 115200 differs from the board's 9600, so the sentence names both rates.
    SUBCASE("framing errors at another baud rate name both rates") {
        CueFixture c;
        c.f.window.baud = "115200";
        REQUIRE(c.Connect());
        // 0x00 is one of the board's codes: only the driver's count tells.
        c.ports.CountLineErrors({4, 0, 0});
        c.ports.Receive(std::string(4, '\0'));
        REQUIRE(c.f.PumpUntil([&] { return c.f.window.dimmed; }, 10s));
        const std::string sentence = "COM19 收到的数据不像闹钟发出的（4 个帧错误）。波特率 115200 "
                                     "可能不对，闹钟用 9600；或者 COM19 上不是闹钟";
        CHECK(c.f.window.healthSentence == sentence);
        // HealthSentence returns the same text the window shows.
        CHECK(c.f.program.HealthSentence() == sentence);
        CHECK(c.lines ==
              std::vector<std::string>{"horavox: COM19 (" + kCom19 +
                                       "): what arrives does not look like the board's reports "
                                       "(4 framing errors); baud rate 115200 may be wrong (the "
                                       "board uses 9600), or COM19 is not the board"});
        // Decoding is the same as ever: the four bytes stored temperature tens 0.
        CHECK(c.f.window.temperatureCaption == "00.0\xA1\xE6");
        // More errors: the sentence counts them when asked; standard error stays at one line.
        c.ports.CountLineErrors({2, 1, 1});
        c.ports.Receive(std::string(2, '\0'));
        // The counts add up: 4+2 gives 6 framing errors, then 1 parity error and 1 overrun, as the
        // sentence below shows.
        REQUIRE(c.f.PumpUntil([&] { return c.f.program.HealthSentence() != sentence; }, 10s));
        CHECK(c.f.program.HealthSentence() ==
              "COM19 收到的数据不像闹钟发出的（6 个帧错误，1 个校验错误，1 次溢出）。波特率 115200 "
              "可能不对，闹钟用 9600；或者 COM19 上不是闹钟");
        CHECK(c.lines.size() == 1);
    }
    SUBCASE("another device's text at the board's rate names the other ports") {
        CueFixture c;
        // COM19 itself is present too, but only COM33 is listed under "其他端口".
        c.ports.present = {{19, kCom19, "pseudo-terminal"},
                           {33, "/dev/ttyUSB0", "FT232R USB UART"}};
        REQUIRE(c.Connect());
        // Sent at the board's own rate of 9600, so the fault cannot be the baud rate and the text
        // says so.
        c.ports.Receive("$GPRMC,065955.00,A,3114.5400,N,12128.3000,E,0.00,0.00,131226,,,A*5C\r\n");
        REQUIRE(c.f.PumpUntil([&] { return c.f.window.dimmed; }, 10s));
        // 21 of its last 64 characters are none of the board's codes (',', '.', 'N', '*' and
        // the line end); digits and most capitals are.
        CHECK(c.f.window.healthSentence ==
              "COM19 收到的数据不像闹钟发出的（最近 64 字节中 21 "
              "个不是闹钟的代码）。波特率已是闹钟用的 "
              "9600，COM19 上可能不是闹钟。其他端口：COM33（/dev/ttyUSB0，FT232R USB UART）");
        CHECK(c.lines == std::vector<std::string>{
                             "horavox: COM19 (" + kCom19 +
                             "): what arrives does not look like the board's reports (21 of the "
                             "last 64 bytes are none of its codes); the baud rate is the board's "
                             "9600, so COM19 may not be the board; other ports present: COM33 "
                             "(/dev/ttyUSB0, FT232R USB UART)"});
    }
    SUBCASE("the board's reports again: black after 64 of its codes, and the chime as ever") {
        CueFixture c;
        REQUIRE(c.Connect());
        // One framing error with a single report is enough to grey the labels.
        c.ports.CountLineErrors({1, 0, 0});
        c.ports.Receive(TimeBytes(6, 59));
        REQUIRE(c.f.PumpUntil([&] { return c.f.window.dimmed; }, 10s));
        // Nine reports of seven codes each, the last at 07:00, which chimes while greyed.
        std::string reports;
        // Each report is seven codes: three fixed bytes and TimeBytes' four. The ninth report
        // carries 07:00.
        for (int i = 0; i < 9; ++i)
            reports += "\x02\x15\x26" + (i == 8 ? TimeBytes(7, 0) : TimeBytes(6, 59));
        c.ports.Receive(reports);
        REQUIRE(c.f.PumpUntil([&] { return c.f.window.timeCaption == "07:00"; }, 10s));
        // The chime still fires while the labels are grey, and it records hour 7.
        c.f.program.CheckHourlyChime();
        CHECK(c.f.state.lastChimeHour == 7);
        // 22 notes of four bytes each make 88 bytes.
        CHECK(c.ports.Written().size() == 22 * 4); // the melody's 21 notes and its 0
        CHECK(c.f.window.dimmed);                  // 63 codes in a row so far
        // Seven more codes take the run past 64, which is the point where the labels turn black
        // again.
        c.ports.Receive("\x02\x15\x26" + TimeBytes(7, 0));
        REQUIRE(c.f.PumpUntil([&] { return !c.f.window.dimmed; }, 10s));
        CHECK(c.f.window.healthSentence == "COM19 已连接（9600 波特），最近数据 0 秒前");
        // Turning black again adds no line to standard error.
        CHECK(c.lines.size() == 1);
    }
}

TEST_CASE("another program that changes the line is named, and the line is put back") {
    // Cooked input and echo appear in the texts as "line-by-line input" (按行输入) and "echo" (回显).
    LineChange brltty;
    brltty.baud = 19200;
    brltty.cooked = true;
    brltty.echo = true;
    brltty.holders = {{312, "brltty"}};
    LineChange stty;
    stty.baud = 115200;
    stty.holders = {{4242, "stty"}};
    // No holders and no baud: the texts list only parity and flow control, and ask the user to
    // find the program.
    LineChange unseen;
    unseen.parity = true;
    unseen.flowControl = true;
    // Same change as stty, but with restored false: both texts say the settings could not be put
    // back and ask the user to press 连接.
    LineChange stuck = stty;
    stuck.restored = false;
    struct Row {
        const char* name;
        LineChange change;
        std::string sentence; // after "COM19 的设置被其他程序改动过（"
        std::string line;     // after "horavox: COM19 (<device>): another program changed the
                              // line's settings ("
    };
    const Row rows[] = {
        {"brltty probing it for a braille display", brltty,
         "brltty，进程 312：19200 波特、按行输入、回显），Horavox 已改回 9600 波特。盲文显示服务 "
         "brltty 在把这个端口当作盲文显示器探测：不必卸载 brltty，在 /etc/brltty.conf 中删去指向"
         "这个端口的 braille-device 一行（或者 sudo systemctl stop brltty），它就不会再改动",
         "brltty, pid 312: 19200 baud, line-by-line input, echo); put back to 9600 baud"},
        {"a program that is still there", stty,
         "stty，进程 4242：115200 波特），Horavox 已改回 9600 波特。请关闭它，免得再次改动",
         "stty, pid 4242: 115200 baud); put back to 9600 baud"},
        {"a program already gone", unseen,
         "校验、流控），Horavox 已改回 9600 波特。请找出并关闭打开这个端口的程序，免得它再次改动",
         "parity, flow control); put back to 9600 baud"},
        {"settings that do not go back", stuck,
         "stty，进程 4242：115200 波特），而且改不回来。请关闭那个程序，再按“连接”",
         "stty, pid 4242: 115200 baud); they could not be put back; press 连接 to open it again"},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        CueFixture c;
        REQUIRE(c.Connect());
        c.ports.Receive(TimeBytes(9, 41));
        // A report and a tick first turn the labels black, so the grey checked below comes from
        // the change alone.
        c.f.program.CheckHourlyChime();
        CHECK_FALSE(c.f.window.dimmed);
        c.ports.ChangeLine(row.change);
        // The change is noticed on the next tick, not at the moment it happens.
        c.f.program.CheckHourlyChime();
        CHECK(c.f.window.dimmed);
        CHECK(c.f.window.healthSentence == "COM19 的设置被其他程序改动过（" + row.sentence);
        CHECK(c.lines == std::vector<std::string>{"horavox: COM19 (" + kCom19 +
                                                  "): another program changed the line's "
                                                  "settings (" +
                                                  row.line});
        // The board's reports still reach the labels.
        c.ports.Receive(TimeBytes(9, 42));
        c.f.program.CheckHourlyChime();
        CHECK(c.f.window.timeCaption == "09:42");
    }
}

TEST_CASE("a program that changed the line once is forgotten after a minute; one that probes "
          "again keeps the labels grey") {
    CueFixture c;
    // The clock lambda captures now by reference, so advancing now moves the program's steady
    // time.
    auto now = std::chrono::steady_clock::time_point{} + 1000s;
    c.f.state.now = [&] { return Moment{now, 14, 2, 11, std::nullopt}; };
    REQUIRE(c.Connect());
    LineChange probe;
    probe.baud = 19200;
    probe.holders = {{312, "brltty"}};
    c.ports.ChangeLine(probe);
    c.f.program.CheckHourlyChime();
    CHECK(c.f.window.dimmed);
    // Probed again every 5 s for two minutes: grey all along, one line on standard error.
    for (int s = 5; s <= 120; s += 5) {
        now += 5s;
        c.ports.Receive(TimeBytes(9, 41));
        c.ports.ChangeLine(probe);
        c.f.program.CheckHourlyChime();
        CHECK(c.f.window.dimmed);
    }
    CHECK(c.lines.size() == 1);
    // Then left alone: 59 s on still grey, 60 s on black.
    now += 59s;
    c.ports.Receive(TimeBytes(9, 42));
    c.f.program.CheckHourlyChime();
    CHECK(c.f.window.dimmed);
    now += 1s;
    c.ports.Receive(TimeBytes(9, 43));
    c.f.program.CheckHourlyChime();
    CHECK_FALSE(c.f.window.dimmed);
    CHECK(c.f.window.healthSentence == "COM19 已连接（9600 波特），最近数据 0 秒前");
}
