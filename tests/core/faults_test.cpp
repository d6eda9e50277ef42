// What the program does when the board misbehaves or the line goes away: pty boards pulled
// out, a board that stops listening, floods, and ports that cannot be had.

#include "BoardFixture.h"
#include "program/PortWords.h"
#include "serial/Port.h"
#include "SkipCase.h"
#include "Waiting.h"

#include <doctest/doctest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace horavox;
using namespace horavox::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Runs `job` in a child process (as user `uid` unless it is -1) and returns what it wrote,
// or "child failed" when it could not run.
std::string InChildProcess(const std::function<std::string()>& job, uid_t uid = uid_t(-1),
                           gid_t gid = gid_t(-1)) {
    int channel[2];
    if (::pipe(channel) != 0)
        return "child failed";
    const pid_t child = ::fork();
    if (child < 0)
        return "child failed";
    if (child == 0) {
        ::close(channel[0]);
        if (uid != uid_t(-1) &&
            (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(3);
        const std::string report = job();
        (void)!::write(channel[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    char buffer[1024];
    std::string report;
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? report : "child failed";
}

// A bare link of this process opening COMn of `ports`: "1" if it opened, else "0" and the
// line the program would print.
std::string OpenWithABareLink(const PortSetup& ports, std::int32_t port) {
    SerialLink link({}, ports);
    link.SetPortNumber(port);
    if (link.Open())
        return "1";
    return "0" + OpenFailedLine(port, link.OpenError());
}

// The CPU time the process uses while the UI thread waits for a second.
std::chrono::microseconds CpuTimeOfAnIdleSecond(ProgramFixture& f) {
    const auto before = ProcessCpuTime();
    f.PumpUntil([] { return false; }, 1s);
    const auto used = ProcessCpuTime() - before;
    MESSAGE("CPU time in an idle second: " << used.count() << " us");
    return used;
}

// The open link carries bytes both ways: the time the board reports reaches the label,
// and the melody reaches the board as its codes, the closing 0 included.
void CheckBothWays(BoardFixture& f, PtyBoard& board, int hour, int minute, const Text& shown,
                   const Text& melody, const std::vector<std::int32_t>& codes) {
    REQUIRE(board.Send(TimeBytes(hour, minute)));
    CHECK(f.ShowsTime(shown));
    f.window.melody = melody;
    f.program.PlayMelody();
    REQUIRE(board.WaitForBytes(4 * codes.size(), 10s));
    CHECK(DecodeCodes(board.ReceivedBytes()) == codes);
}

} // namespace

TEST_CASE_FIXTURE(BoardFixture,
                  "a pulled cable closes the link with one line and 连接 opens it again") {
    for (const char* when : {"idle", "while bytes stream in", "in the middle of a melody"}) {
        SUBCASE(when) {
            const std::string w = when;
            PtyBoard board(dir.Path(), 19);
            program.ConnectDevice();
            REQUIRE(Link().IsOpen());
            REQUIRE(board.Send(TimeBytes(9, 41)));
            REQUIRE(ShowsTime("09:41"));
            RecordDelivered();

            std::string streamed;
            if (w == "idle") {
                board.HangUp();
            } else if (w == "while bytes stream in") {
                // Selectors 7..15 name no field, so the clock keeps 09:41 whatever arrives.
                for (int i = 0; i < 256 * 1024; ++i)
                    streamed.push_back(static_cast<char>(0x70 + (i * 37 + i / 131) % 0x90));
                std::atomic<bool> done{false};
                std::thread sender([&] {
                    const std::size_t half = streamed.size() / 2;
                    for (std::size_t at = 0; at < half; at += 1024) {
                        (void)board.Send(std::string_view(streamed).substr(at, 1024));
                        std::this_thread::sleep_for(200us);
                    }
                    // The rest in one go, and the line goes while the kernel still holds
                    // some of it.
                    (void)board.Send(std::string_view(streamed).substr(half));
                    board.HangUp();
                    done = true;
                });
                const bool finished = PumpUntil([&] { return done.load(); }, 60s);
                sender.join();
                REQUIRE(finished);
            } else {
                window.melody = "L1,L2,L3,L4,L5,L6,L7,M1,";
                // Each note is followed by its pause; the cable goes in the pause after the
                // third note, once the board has read it.
                state.pause = [&](std::chrono::milliseconds d) {
                    pauses.push_back(d);
                    if (pauses.size() <= 3)
                        board.WaitForBytes(4 * pauses.size(), 10s);
                    if (pauses.size() == 3)
                        board.HangUp();
                };
                program.PlayMelody();
                state.pause = [this](std::chrono::milliseconds d) { pauses.push_back(d); };
                // The rest of the melody still paces, note by note, and the closing 0 is
                // tried too.
                CHECK(pauses == std::vector<std::chrono::milliseconds>(8, 500ms));
                CHECK(DecodeCodes(board.ReceivedBytes()) == std::vector<std::int32_t>{1, 2, 3});
            }

            // An unplugged adapter takes its device node with it; the name must not lead to
            // whatever pty the system hands out next.
            ::unlink(board.LinkPath().c_str());
            // The streamed bytes are none of the board's codes: the window said so first.
            const std::size_t before = w == "while bytes stream in" ? 1 : 0;
            REQUIRE(PumpUntil([&] { return diagnostics.size() > before; }, 10s));
            CHECK_FALSE(Link().IsOpen());
            CHECK_FALSE(Link().Send("abcd"));
            REQUIRE(diagnostics.size() == before + 1);
            if (before == 1)
                CHECK(Contains(diagnostics.front(), "does not look like the board's reports"));
            CAPTURE(diagnostics.back());
            CHECK(Contains(diagnostics.back(), "lost COM19"));
            CHECK(Contains(diagnostics.back(), "连接"));
            if (w == "while bytes stream in") {
                // What arrived before the line went is the start of what was sent, in order.
                MESSAGE(delivered.size() << " of " << streamed.size()
                                         << " streamed bytes arrived before the hang-up");
                CHECK_FALSE(delivered.empty());
                CHECK(streamed.compare(0, delivered.size(), delivered) == 0);
            }
            // Nothing spins on the dead line: a spinning reader would use the whole second;
            // the bound is generous for a loaded machine and sanitizer builds.
            CHECK(CpuTimeOfAnIdleSecond(*this) < 200ms);

            // The program still answers: labels keep the last time, a melody plays silently,
            // and 连接 without the board fails with one more line.
            CHECK(window.timeCaption == "09:41");
            pauses.clear();
            program.PlayMelody();
            CHECK(pauses.size() == (w == "in the middle of a melody" ? 8u : 21u));
            program.ConnectDevice();
            CHECK_FALSE(Link().IsOpen());
            CHECK(diagnostics.size() == before + 2);

            // The board comes back and 连接 opens it again.
            board.Reconnect();
            board.ClearReceived();
            program.ConnectDevice();
            REQUIRE(Link().IsOpen());
            CheckBothWays(*this, board, 9, 42, "09:42", "M1", {8, 0});
        }
    }
}

TEST_CASE_FIXTURE(BoardFixture, "a write that stops part-way through a code loses the line") {
    PtyBoard board(dir.Path(), 19);
    program.ConnectDevice();
    REQUIRE(Link().IsOpen());
    // The board stops listening; the line's buffer fills. A stray byte before every code
    // keeps the codes out of step with the buffer, so it runs out inside one.
    board.PauseReading();
    const std::string stray = "\x7F";
    const std::string code("\x08\x00\x00\x00", 4);
    std::string written;
    bool stopped = false;
    Clock::duration took{};
    for (int i = 0; i < 1'000'000 && !stopped; ++i) {
        REQUIRE(Link().Send(stray));
        written += stray;
        const auto start = Clock::now();
        stopped = !Link().Send(code);
        took = Clock::now() - start;
        if (!stopped)
            written += code;
    }
    REQUIRE(stopped);
    // Only a bound against hanging: a write of four bytes may wait 1000 + 4 × 1000 ms.
    CHECK(took < 15s);
    CHECK_FALSE(Link().IsOpen());
    CHECK(diagnostics.empty());
    // The board reads again, so a write that still tried the line would get through now;
    // the line is lost, though, and later Sends fail without touching it.
    board.ResumeReading();
    CHECK_FALSE(Link().Send(code));
    CHECK_FALSE(Link().Send(stray));

    // The UI thread closes it with one line, which says how much of the code went out.
    REQUIRE(PumpUntil([&] { return !diagnostics.empty(); }, 10s));
    REQUIRE(diagnostics.size() == 1);
    CAPTURE(diagnostics.front());
    CHECK(Contains(diagnostics.front(), "lost COM19"));
    unsigned part = 0, whole = 0;
    const auto at = diagnostics.front().find("stopped after ");
    REQUIRE(at != std::string::npos);
    REQUIRE(std::sscanf(diagnostics.front().c_str() + at, "stopped after %u of %u", &part,
                        &whole) == 2);
    CHECK(whole == 4);
    CHECK(part >= 1);
    CHECK(part <= 3);
    CHECK_FALSE(Link().Send(code));

    // The board reads everything that went out, the last code only in part, and then a
    // marker behind it all: the Sends on the lost line wrote nothing.
    written += code.substr(0, part);
    REQUIRE(board.WaitForBytes(written.size(), 30s));
    REQUIRE(WriteToLine(board, "\xFF"));
    REQUIRE(board.WaitForBytes(written.size() + 1, 10s));
    CHECK(BytesOf(board.ReceivedBytes()) == written + "\xFF");

    // 连接 opens it again and codes go out whole.
    board.ClearReceived();
    program.ConnectDevice();
    REQUIRE(Link().IsOpen());
    CHECK(Link().Send(code));
    REQUIRE(board.WaitForBytes(4, 10s));
    CHECK(BytesOf(board.ReceivedBytes()) == code);
    CHECK(diagnostics.size() == 1);
}

TEST_CASE_FIXTURE(BoardFixture,
                  "1000 open and close cycles leave no descriptor, thread or lock behind") {
    PtyBoard board(dir.Path(), 19);
    const std::string lockFile = LockFileOf(board.SlavePath());
    auto cycle = [&] {
        program.ConnectDevice();
        const bool open = Link().IsOpen();
        Link().Close();
        return open;
    };
    // Warm-up: the first opens create caches (thread stacks, the allocator's arenas) that
    // stay.
    for (int i = 0; i < 50; ++i)
        REQUIRE(cycle());
    const std::size_t fds = OpenDescriptors();
    const std::size_t threads = Threads();
    const long long memory = MemoryInUse();
    int opened = 0;
    for (int i = 0; i < 1000; ++i)
        opened += cycle() ? 1 : 0;
    CHECK(opened == 1000);
    CHECK(::access(lockFile.c_str(), F_OK) == -1);
    CHECK(OpenDescriptors() == fds);
    // A joined thread leaves the task list a moment after the join returns.
    CHECK(WaitUntil([&] { return Threads() == threads; }, 10s));
    const long long growth = MemoryInUse() - memory;
    MESSAGE("1000 open/close cycles: " << fds << " descriptors, " << threads << " threads, memory "
                                       << growth / 1024 << " KB more");
    CHECK(growth < 4ll << 20); // a leak of 4 KB per cycle would show
    CHECK(diagnostics.empty());
    // And the link still works after all that.
    program.ConnectDevice();
    REQUIRE(Link().IsOpen());
    CHECK(LockFilePid(lockFile) == static_cast<long>(::getpid()));
    REQUIRE(board.Send(TimeBytes(6, 5)));
    CHECK(ShowsTime("06:05"));
}

TEST_CASE_FIXTURE(BoardFixture,
                  "a flood reaches the window whole and in order, in bounded memory") {
    const int seconds = FloodSeconds();
    PtyBoard board(dir.Path(), 19);
    program.ConnectDevice();
    REQUIRE(Link().IsOpen());
    std::uint64_t received = 0;
    std::uint64_t wrong = 0;
    std::uint64_t firstWrong = 0;
    auto original = Link().ByteReceived();
    Link().SetByteReceived([&, original](std::int32_t v) {
        original(v);
        if (static_cast<std::uint8_t>(v) != FloodByte(received) && wrong++ == 0)
            firstWrong = received;
        ++received;
    });
    const long long memoryBefore = MemoryInUse();
    long long memoryPeak = memoryBefore;
    const auto start = Clock::now();
    Flood flood(board);
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
        PumpUntil([] { return false; }, 100ms);
        memoryPeak = std::max(memoryPeak, MemoryInUse());
    }
    flood.Stop();
    const std::uint64_t sent = flood.Sent();
    // The window takes everything still queued, then nothing more comes. A full queue is 16
    // MiB, which a sanitizer build delivers in about a minute.
    CHECK(PumpUntil([&] { return received == sent; }, 240s));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    memoryPeak = std::max(memoryPeak, MemoryInUse());
    MESSAGE("flood: " << sent << " bytes in " << elapsed << " s, " << sent - received + wrong
                      << " lost or wrong, memory peak " << (memoryPeak - memoryBefore) / 1024
                      << " KB more");
    CAPTURE(firstWrong);
    CHECK(wrong == 0);
    CHECK(received == sent);
    CHECK(sent > 0);
    CHECK(Link().IsOpen());
    // A full queue (16 MiB) holds the reader back, and its ring is taken once at the full
    // capacity, so however long the flood lasts the memory stays within about one queue (a
    // second one of room for the rest of the process and the allocator's own keeping).
    CHECK(memoryPeak - memoryBefore < 32ll << 20);
    // Every byte value floods in, most of them none of the board's codes: the window says
    // so, once, and decodes them all the same.
    REQUIRE(diagnostics.size() == 1);
    CHECK(Contains(diagnostics.front(), "does not look like the board's reports"));
    CHECK(program.HealthState() == LinkState::Garbled);
}

TEST_CASE_FIXTURE(BoardFixture, "a second link on a port in use is refused and the first goes on") {
    PtyBoard board(dir.Path(), 19);
    program.ConnectDevice();
    REQUIRE(Link().IsOpen());
    const std::string lockFile = LockFileOf(board.SlavePath());
    CHECK(LockFilePid(lockFile) == static_cast<long>(::getpid()));

    // A second link of this process: the kernel lock refuses it.
    SerialLink second({}, state.ports);
    second.SetPortNumber(19);
    CHECK_FALSE(second.Open());
    CHECK(Contains(OpenFailedLine(19, second.OpenError()), "in use"));

    // Another process: the lock file names a live program and it gives up at once.
    const std::string other = InChildProcess([this] { return OpenWithABareLink(state.ports, 19); });
    CAPTURE(other);
    CHECK(other.rfind('0', 0) == 0);
    CHECK(Contains(other, "locked by another program"));

    // The first link is untouched: its lock file, its bytes both ways.
    CHECK(LockFilePid(lockFile) == static_cast<long>(::getpid()));
    REQUIRE(Link().IsOpen());
    CheckBothWays(*this, board, 8, 15, "08:15", "H7", {21, 0});
    CHECK(diagnostics.empty());
    Link().Close();
    CHECK(::access(lockFile.c_str(), F_OK) == -1);
}

TEST_CASE_FIXTURE(BoardFixture,
                  "a guard another program holds on the lock folder never stops 连接 for long") {
    PtyBoard board(dir.Path(), 19);
    FolderFlockHolder holder(LockDirectory());
    REQUIRE(holder.Held());
    REQUIRE_FALSE(FolderFlockFree(LockDirectory()));
    program.ConnectDevice();
    // It went on without the guard: the other program holds it still.
    CHECK(holder.Held());
    REQUIRE(Link().IsOpen());
    CHECK(diagnostics.empty());
    // The port is ours as usual: its lock file names us, and the board's bytes arrive.
    CHECK(LockFilePid(LockFileOf(board.SlavePath())) == static_cast<long>(::getpid()));
    REQUIRE(board.Send(TimeBytes(7, 30)));
    CHECK(ShowsTime("07:30"));
    // And the device's own lock still keeps a second program off it.
    const std::string other = InChildProcess([this] { return OpenWithABareLink(state.ports, 19); });
    CHECK(other.rfind('0', 0) == 0);
}

TEST_CASE_FIXTURE(BoardFixture, "a lock file keeps the port only while its program lives") {
    if (!LockDirectoryWritable()) {
        SkipCase("the lock folder is not writable here");
        return;
    }
    const struct {
        const char* name;
        const char* content; // "ended" is the pid of a process made here that has ended
        bool opens;
    } rows[] = {
        // pid 1 always exists.
        {"a live program's lock", "1", false},
        {"the lock of a program that has ended", "ended", true},
        {"a lock without a number", "garbage", true},
        {"an empty lock", "", true},
    };
    for (const auto& row : rows) {
        SUBCASE(row.name) {
            PtyBoard board(dir.Path(), 19);
            const std::string lockFile = LockFileOf(board.SlavePath());
            std::string content = row.content;
            if (content == "ended") {
                const pid_t child = ::fork();
                if (child == 0)
                    ::_exit(0);
                REQUIRE(child > 0);
                ::waitpid(child, nullptr, 0);
                content = std::to_string(child);
            }
            {
                std::ofstream out(lockFile);
                REQUIRE(out.is_open());
                out << std::string(content.size() < 10 ? 10 - content.size() : 0, ' ') << content
                    << "\n";
            }
            program.ConnectDevice();
            CHECK(Link().IsOpen() == row.opens);
            if (row.opens) {
                // A stale lock is taken over and given back on close.
                CHECK(LockFilePid(lockFile) == static_cast<long>(::getpid()));
                CHECK(diagnostics.empty());
                Link().Close();
                CHECK(::access(lockFile.c_str(), F_OK) == -1);
            } else {
                REQUIRE(diagnostics.size() == 1);
                CAPTURE(diagnostics.front());
                CHECK(Contains(diagnostics.front(), "locked by another program"));
                CHECK(LockFilePid(lockFile) == 1); // somebody else's lock is left alone
                ::unlink(lockFile.c_str());
            }
        }
    }
}

TEST_CASE_FIXTURE(BoardFixture, "a device node the user may not open is refused with a hint") {
    // The port folder must be open to the user under test; the device node itself is not.
    ::chmod(dir.Path().c_str(), 0755);
    PtyBoard board(dir.Path(), 19);
    if (::geteuid() != 0) {
        // A user's own node with every permission taken away.
        REQUIRE(::chmod(board.SlavePath().c_str(), 0) == 0);
        const std::string report = OpenWithABareLink(state.ports, 19);
        ::chmod(board.SlavePath().c_str(), 0620);
        CHECK(Contains(report, "Permission denied"));
        return;
    }
    // Root opens any node, so the open runs in a child process as "nobody", once with the
    // node in the serial group and once with it root's own.
    const passwd* nobody = ::getpwnam("nobody");
    const group* dialout = ::getgrnam("dialout");
    REQUIRE(nobody != nullptr);
    REQUIRE(dialout != nullptr);
    const std::string kernel = board.SlavePath().substr(board.SlavePath().rfind('/') + 1);
    struct Row {
        const char* name;
        gid_t group;
        mode_t mode;
        std::string hint;
    };
    const Row rows[] = {
        {"dialout's", dialout->gr_gid, 0660,
         "add your user to the group dialout that owns the device, e.g. 'sudo usermod -aG "
         "dialout $USER', then log in again"},
        {"root's", 0, 0600,
         "the device belongs to user root and group root with mode 0600, which is not meant for "
         "users to join; ask the administrator to give it to the dialout group, e.g. with a udev "
         "rule such as SUBSYSTEM==\"tty\", KERNEL==\"" +
             kernel + "\", GROUP=\"dialout\", MODE=\"0660\""},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        REQUIRE(::chown(board.SlavePath().c_str(), 0, row.group) == 0);
        REQUIRE(::chmod(board.SlavePath().c_str(), row.mode) == 0);
        const std::string report = InChildProcess(
            [this] { return OpenWithABareLink(state.ports, 19); }, nobody->pw_uid, nobody->pw_gid);
        REQUIRE(report != "child failed");
        CHECK(report.rfind('0', 0) == 0);
        CHECK(Contains(report, "COM19"));
        CHECK(Contains(report, "Permission denied; " + row.hint));
        // Never the advice to join a group that is not a serial one.
        CHECK_FALSE(Contains(report, "usermod -aG root"));
    }
}

TEST_CASE_FIXTURE(BoardFixture, "a pulled cable lets the device go while the UI thread is busy") {
    PtyBoard board(dir.Path(), 19);
    program.ConnectDevice();
    REQUIRE(Link().IsOpen());
    const std::string slave = board.SlavePath();
    const std::string lockFile = LockFileOf(slave);
    const bool locked = ::access(lockFile.c_str(), F_OK) == 0;
    auto heldOpen = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            // A pty's node goes with its master: the link may still hold the "deleted" one.
            std::error_code ec;
            const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
            if (target == slave || target == slave + " (deleted)")
                ++n;
        }
        return n;
    };
    REQUIRE(heldOpen() >= 1);

    // No DeliverPending here, as while a melody holds the UI thread: the reader alone must
    // give back the device and its lock, so that a board plugged in again gets its old name.
    board.HangUp();
    CHECK(WaitUntil([&] { return heldOpen() == 0; }, 10s));
    if (locked)
        CHECK(WaitUntil([&] { return ::access(lockFile.c_str(), F_OK) == -1; }, 10s));
    CHECK_FALSE(Link().IsOpen());
    CHECK_FALSE(Link().Send("abcd"));
    CHECK(diagnostics.empty());

    // The UI thread catches up with one line, and the link is closed.
    REQUIRE(PumpUntil([&] { return !diagnostics.empty(); }, 10s));
    CHECK(diagnostics.size() == 1);
    CHECK(Contains(diagnostics.front(), "lost COM19"));
}
