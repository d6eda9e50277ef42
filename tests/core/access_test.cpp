// Who may use a serial port: the lock file shared with other serial programs, and what a
// user refused by the device's permissions is told to do.

#include <doctest/doctest.h>

#ifndef _WIN32
#include "program/PortWords.h"
#include "serial/posix/PortTroublePosix.h"
#include "serial/posix/PosixPort.h"
#include "serial/posix/UucpLock.h"

#include "BoardSupport.h"
#include "PtyBoard.h"
#include "SkipCase.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace horavox;

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// The id of a process that has ended: a lock holding it is stale.
pid_t DeadPid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

std::string PidLine(long pid) {
    char line[32];
    std::snprintf(line, sizeof line, "%10ld\n", pid);
    return line;
}

// TakeUucpLock in a child process with an alarm, so that a take that waits for ever fails
// the test instead of hanging it. The alarm is only a bound against hanging.
struct ChildTake {
    pid_t pid = -1;
    bool hung = true;
    UucpLock result = UucpLock::NotTaken;
};

ChildTake TakeInChild(const std::string& lock) {
    ChildTake take;
    take.pid = ::fork();
    if (take.pid == 0) {
        ::alarm(30);
        ::_exit(static_cast<int>(TakeUucpLock(lock)));
    }
    int status = 0;
    if (take.pid < 0 || ::waitpid(take.pid, &status, 0) != take.pid)
        return take;
    take.hung = !WIFEXITED(status);
    if (!take.hung)
        take.result = static_cast<UucpLock>(WEXITSTATUS(status));
    return take;
}

} // namespace

TEST_CASE("a lock is taken, refused or replaced by who holds it") {
    TempPortDir dir;
    const std::string lock = dir.Path() + "/LCK..ttyUSB0";
    struct Row {
        const char* name;
        bool present;
        std::string content;
        UucpLock expected;
        bool oursAfter;
    };
    const Row rows[] = {
        {"none", false, "", UucpLock::Taken, true},
        {"a live program's (init)", true, PidLine(1), UucpLock::Busy, false},
        {"this process's", true, PidLine(::getpid()), UucpLock::OursAlready, true},
        {"a dead program's", true, PidLine(DeadPid()), UucpLock::Taken, true},
        {"garbage", true, "not a pid\n", UucpLock::Taken, true},
        {"empty", true, "", UucpLock::Taken, true},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        ::unlink(lock.c_str());
        if (row.present)
            Write(lock, row.content);
        CHECK(TakeUucpLock(lock) == row.expected);
        CHECK((Read(lock) == PidLine(::getpid())) == row.oursAfter);
    }
    // Nothing of ours is left beside the lock.
    CHECK(::access((lock + "." + std::to_string(::getpid()) + ".new").c_str(), F_OK) != 0);
    CHECK(TakeUucpLock(dir.Path() + "/missing-folder/LCK..ttyS0") == UucpLock::NotTaken);
}

TEST_CASE("two programs starting at once never both take the lock") {
    TempPortDir dir;
    const std::string lock = dir.Path() + "/LCK..ttyACM0";
    int doubleTaken = 0, noneTaken = 0;
    constexpr int kRounds = 3000;
    for (int round = 0; round < kRounds; ++round) {
        ::unlink(lock.c_str());
        // Every other round starts from a stale lock, which both will want to replace.
        if (round % 2 == 1)
            Write(lock, PidLine(DeadPid()));
        int start[2], results[2], done[2];
        REQUIRE(::pipe(start) == 0);
        REQUIRE(::pipe(results) == 0);
        REQUIRE(::pipe(done) == 0);
        pid_t children[2];
        for (pid_t& child : children) {
            child = ::fork();
            REQUIRE(child >= 0);
            if (child == 0) {
                char c;
                ::close(start[1]);
                ::close(done[1]);
                (void)!::read(start[0], &c, 1); // released together, when the pipe closes
                const char result = TakeUucpLock(lock) == UucpLock::Taken ? 'T' : 'b';
                (void)!::write(results[1], &result, 1);
                (void)!::read(done[0], &c, 1); // stay alive until both have tried
                ::_exit(0);
            }
        }
        ::close(start[0]);
        ::close(start[1]);
        ::close(results[1]);
        ::close(done[0]);
        int taken = 0;
        for (int i = 0; i < 2; ++i) {
            char r = 0;
            REQUIRE(::read(results[0], &r, 1) == 1);
            taken += r == 'T';
        }
        ::close(done[1]);
        ::close(results[0]);
        for (pid_t child : children)
            ::waitpid(child, nullptr, 0);
        doubleTaken += taken > 1;
        noneTaken += taken == 0;
    }
    CHECK(doubleTaken == 0);
    // With both alive while they try, one of them always gets it.
    CHECK(noneTaken == 0);
}
TEST_CASE("a guard on the lock folder held by another program never holds a lock back for good") {
    TempPortDir dir;
    const std::string lock = dir.Path() + "/LCK..ttyUSB1";
    testing::FolderFlockHolder holder(dir.Path());
    REQUIRE(holder.Held());
    REQUIRE_FALSE(testing::FolderFlockFree(dir.Path()));
    struct Row {
        const char* name;
        bool present;
        std::string content;
        UucpLock expected;
    };
    // Without the guard the lock is still judged by who holds it.
    const Row rows[] = {
        {"none", false, "", UucpLock::Taken},
        {"a dead program's", true, PidLine(DeadPid()), UucpLock::Taken},
        {"a live program's (init)", true, PidLine(1), UucpLock::Busy},
    };
    for (const Row& row : rows) {
        const std::string name = row.name;
        CAPTURE(name);
        ::unlink(lock.c_str());
        if (row.present)
            Write(lock, row.content);
        const ChildTake take = TakeInChild(lock);
        REQUIRE_FALSE(take.hung);
        CHECK(take.result == row.expected);
        // It went on without the guard: the other program holds it still.
        CHECK(holder.Held());
        CHECK((Read(lock) == PidLine(take.pid)) == (row.expected == UucpLock::Taken));
    }
}

TEST_CASE("whatever another program puts at the lock's name is looked at without waiting") {
    TempPortDir dir;
    const std::string lock = dir.Path() + "/LCK..ttyUSB2";
    struct Row {
        const char* name;
        std::function<bool()> make;
    };
    const Row rows[] = {
        // Opening a pipe for reading would wait for a writer that never comes.
        {"a named pipe", [&] { return ::mkfifo(lock.c_str(), 0644) == 0; }},
        // A process id far down a file of blanks: no lock as serial programs write them, and
        // nothing to scan to its end.
        {"a huge file of blanks",
         [&] {
             Write(lock, std::string(16u << 20, ' ') + PidLine(1));
             return true;
         }},
    };
    for (const Row& row : rows) {
        const std::string name = row.name;
        CAPTURE(name);
        ::unlink(lock.c_str());
        REQUIRE(row.make());
        const ChildTake take = TakeInChild(lock);
        REQUIRE_FALSE(take.hung);
        // Not a lock with a process id: replaced, as a stale one is.
        CHECK(take.result == UucpLock::Taken);
        CHECK(Read(lock) == PidLine(take.pid));
    }
}

TEST_CASE("a refused device points to its serial group, never to a privileged one") {
    TempPortDir dir;
    const std::string node = dir.Path() + "/ttyS7";
    // A device node of our own (the null device's numbers), so that owner and mode are ours
    // to choose; only root may make one.
    if (::mknod(node.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) {
        testing::SkipCase("only root may make a device node");
        return;
    }
    const struct group* dialout = ::getgrnam("dialout");
    REQUIRE(dialout != nullptr);
    struct Row {
        const char* name;
        gid_t group;
        mode_t mode;
        std::string expected;
        PortTrouble shown; // the same in the window's tooltip
    };
    const Row rows[] = {
        {"root's",
         0,
         0600,
         "the device belongs to user root and group root with mode 0600, which is not meant for "
         "users to join; ask the administrator to give it to the dialout group, e.g. with a udev "
         "rule such as SUBSYSTEM==\"tty\", KERNEL==\"ttyS7\", GROUP=\"dialout\", MODE=\"0660\"",
         {"没有权限打开设备（属于用户 root、组 root，权限 0600）",
          "请管理员用 udev 规则把它交给 dialout 组，例如 SUBSYSTEM==\"tty\", KERNEL==\"ttyS7\", "
          "GROUP=\"dialout\", MODE=\"0660\""}},
        {"dialout's",
         dialout->gr_gid,
         0660,
         "add your user to the group dialout that owns the device, e.g. 'sudo usermod -aG "
         "dialout $USER', then log in again",
         {"没有权限打开设备",
          "请把用户加入 dialout 组（sudo usermod -aG dialout $USER），然后重新登录"}},
    };
    // What an open refused with EACCES is told, as the program finds and says it.
    auto refused = [](const std::string& device) {
        PortError error;
        error.problem = PortProblem::Permission;
        error.step = PortStep::Open;
        error.systemError = EACCES;
        error.systemText = "Permission denied";
        error.device = device;
        FindWhyOpenFailed(error, "");
        return error;
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        REQUIRE(::chown(node.c_str(), 0, row.group) == 0);
        REQUIRE(::chmod(node.c_str(), row.mode) == 0);
        const PortError error = refused(node);
        CHECK(OpenFailedLine(7, error) ==
              "horavox: cannot open COM7 (" + node + "): Permission denied; " + row.expected);
        CHECK(TroubleOf(error) == row.shown);
    }
    // Reached through a link, as a port folder's comN is, the rule names the device itself.
    const std::string link = dir.Path() + "/com7";
    REQUIRE(::symlink(node.c_str(), link.c_str()) == 0);
    REQUIRE(::chown(node.c_str(), 0, 0) == 0);
    CHECK(OpenFailedLine(7, refused(link)).find("KERNEL==\"ttyS7\"") != std::string::npos);
    const std::string missing = dir.Path() + "/missing";
    CHECK(OpenFailedLine(7, refused(missing)) ==
          "horavox: cannot open COM7 (" + missing + "): Permission denied");
    CHECK(TroubleOf(refused(missing)) == PortTrouble{"没有权限打开设备", ""});
}
#endif
