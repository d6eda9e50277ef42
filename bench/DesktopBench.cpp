// The desktop benchmarks, run against the real executables on an X server (Xvfb):
//  - start-up: exec -> the program's top-level window is mapped, Horavox vs the same-job
//    floor (and, for reference, vs the bare floor window);
//  - RSS 3 s after start;
//  - a connected run: Horavox and the same-job floor, each connected by a click on 连接
//    (xdotool) to a pty board of its own that reports every second, for RSS over time, the
//    CPU time used while idle and the wake-ups of each thread; then a short phase in which
//    every report changes both labels, and a full hour, which each must still answer with
//    its melody. A second same-job floor on a third board is the control.
//
// A figure is judged only from a run in which every program it compares was still running
// at the end, had a working set and followed its board; otherwise its row says why it was
// not measured.
//
// "Mapped" is the MapNotify the X server sends for the program's own top-level window (the
// one whose _NET_WM_PID is the child's pid); this program listens on the root window for it,
// so nothing polls and the time is read when the event arrives.

#include "BenchSupport.h"
#include "PtyBoard.h"
#include "Waiting.h"

#include <xcb/xcb.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>

namespace horavox::bench {
namespace {

using horavox::testing::WaitUntil;

class XServer {
public:
    XServer() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_))
            throw std::runtime_error("cannot connect to the X server (is DISPLAY set?)");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
        netWmPid_ = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        xcb_flush(connection_);
    }
    ~XServer() { xcb_disconnect(connection_); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Drops the events of earlier runs.
    void Drain() {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(connection_))
            std::free(ev);
    }

    // Waits for the MapNotify of a top-level window of `pid`; the time is when it arrived.
    bool WaitForMap(pid_t pid, Clock::duration timeout, xcb_window_t& window,
                    Clock::time_point& at) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            while (xcb_generic_event_t* ev = xcb_poll_for_event(connection_)) {
                const auto now = Clock::now();
                const bool map = (ev->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const xcb_window_t w = map ? reinterpret_cast<xcb_map_notify_event_t*>(ev)->window
                                           : xcb_window_t{XCB_WINDOW_NONE};
                std::free(ev);
                if (map && WindowPid(w) == pid) {
                    window = w;
                    at = now;
                    return true;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(connection_))
                return false;
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(left.count()));
        }
    }

private:
    pid_t WindowPid(xcb_window_t window) {
        auto* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, netWmPid_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = -1;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = static_cast<pid_t>(*static_cast<std::uint32_t*>(xcb_get_property_value(reply)));
        std::free(reply);
        return pid;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t netWmPid_ = XCB_ATOM_NONE;
};

struct Program {
    pid_t pid = -1;
    Clock::time_point started;
    Clock::time_point mapped;
    xcb_window_t window = 0;
    bool ended = false; // it exited (or was killed) before it was stopped
    double MapMs() const { return Ms(mapped - started); }
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// How programs are started. Under Wine every program is started as `wine EXE` (`runner`);
// the loader execs in the same process, so the pid is the Windows program's and its windows
// carry it as _NET_WM_PID. `cpu` >= 0 binds the programs to that CPU: time spent in
// interrupts is charged to whichever task runs when they come, and on a small virtual
// machine one CPU may take most of the device interrupts; binding is a way to see whether
// that, rather than the program, makes a difference between them.
struct Launcher {
    std::string runner;
    int cpu = -1;
};

// Starts `exe` on the X server with extra environment; its output goes to /dev/null.
pid_t Spawn(const Launcher& how, const std::string& exe, const std::vector<std::string>& args,
            const Environment& env) {
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (how.cpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(how.cpu, &set);
        ::sched_setaffinity(0, sizeof set, &set);
    }
    for (const auto& [key, value] : env)
        ::setenv(key.c_str(), value.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> argv;
    if (!how.runner.empty())
        argv.push_back(const_cast<char*>(how.runner.c_str()));
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Whether the program is still running; one that has ended is reaped and remembered.
bool Running(Program& p) {
    if (p.pid <= 0 || p.ended)
        return false;
    int status = 0;
    if (::waitpid(p.pid, &status, WNOHANG) == 0)
        return true;
    p.ended = true;
    return false;
}

void Stop(Program& p) {
    if (p.pid <= 0)
        return;
    if (!p.ended) {
        ::kill(p.pid, SIGTERM);
        int status = 0;
        ::waitpid(p.pid, &status, 0);
    }
    p.pid = -1;
}

Program Launch(XServer& x, const Launcher& how, const std::string& exe,
               const std::vector<std::string>& args = {}, const Environment& env = {}) {
    x.Drain();
    Program p;
    p.started = Clock::now();
    p.pid = Spawn(how, exe, args, env);
    if (!x.WaitForMap(p.pid, std::chrono::seconds(20), p.window, p.mapped)) {
        Stop(p);
        throw std::runtime_error(exe + ": no window was mapped within 20 s");
    }
    return p;
}

// The scheduler's own account of one thread (finer than clock ticks): run time in ns and
// the number of times it was put on a CPU, which for a thread that sleeps between events is
// its wake-ups.
struct Sched {
    long long ns = 0;
    long long runs = 0;
};

// Every thread of a process: its id, its name and its account.
struct ThreadSched {
    std::string name;
    Sched sched;
};
using Threads = std::map<int, ThreadSched>;

Threads ThreadsNow(pid_t pid) {
    Threads threads;
    std::error_code ec;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        const std::string dir = task.path().string();
        std::istringstream fields(ReadFirstLine(dir + "/schedstat"));
        long long ns = 0, waited = 0, runs = 0;
        fields >> ns >> waited >> runs;
        threads[std::atoi(task.path().filename().c_str())] = {ReadFirstLine(dir + "/comm"),
                                                              {ns, runs}};
    }
    return threads;
}

// What a process's threads used between two readings, with the wake-ups of each thread.
struct CpuUse {
    long long ns = 0;
    long long runs = 0;
    std::vector<std::pair<std::string, long long>> wakesByThread; // the UI thread first

    static CpuUse Between(pid_t pid, const Threads& before, const Threads& after) {
        CpuUse use;
        const std::string own = after.count(pid) ? after.at(pid).name : std::string();
        for (const auto& [tid, now] : after) {
            const auto was = before.find(tid);
            const Sched start = was != before.end() ? was->second.sched : Sched{};
            const long long runs = now.sched.runs - start.runs;
            use.ns += now.sched.ns - start.ns;
            use.runs += runs;
            std::string name = tid == pid ? "UI" : now.name == own ? "own thread" : now.name;
            auto same = std::find_if(use.wakesByThread.begin(), use.wakesByThread.end(),
                                     [&](const auto& w) { return w.first == name; });
            if (same == use.wakesByThread.end())
                use.wakesByThread.emplace_back(name, runs);
            else
                same->second += runs;
        }
        std::stable_sort(
            use.wakesByThread.begin(), use.wakesByThread.end(),
            [](const auto& a, const auto& b) { return a.first == "UI" && b.first != "UI"; });
        return use;
    }
    double Percent(int seconds) const { return 100.0 * static_cast<double>(ns) / 1e9 / seconds; }
    double PerReport(long long n, int reports) const {
        return static_cast<double>(n) / std::max(1, reports);
    }
    // "11.0 (UI 10.8, QXcbEventQueue 0.2)": wake-ups a report, all threads and each.
    std::string WakesText(int reports) const {
        std::string text = Format("%.1f (", PerReport(runs, reports));
        bool first = true;
        for (const auto& [name, n] : wakesByThread) {
            if (n == 0)
                continue;
            text += Format("%s%s %.1f", first ? "" : ", ", name.c_str(), PerReport(n, reports));
            first = false;
        }
        return text + ")";
    }
};

bool HasOpen(pid_t pid, const std::string& device) {
    std::error_code ec;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code readError;
        if (std::filesystem::read_symlink(fd.path(), readError).string() == device)
            return true;
    }
    return false;
}

// Presses 连接 the way a user does. The button lies at (232..304, menu bar + 24..48) of the
// window; (260, 57) is on it for any menu bar between 15 and 30 pixels high. If the click
// missed, the keyboard is used: focus starts in the port box, two tabs reach the button.
bool PressConnect(const Program& p, const std::string& device) {
    const std::string id = std::to_string(p.window);
    auto run = [](const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    };
    auto connected = [&] { return HasOpen(p.pid, device); };
    run("xdotool mousemove --window " + id + " 260 57 click 1");
    if (WaitUntil(connected, std::chrono::seconds(2)))
        return true;
    run("xdotool windowfocus --sync " + id + " key Tab Tab space");
    return WaitUntil(connected, std::chrono::seconds(2));
}

std::string MsSpread(const Summary& s) {
    return Format("%.1f ms (min %.1f, max %.1f)", s.median, s.min, s.max);
}
std::string MbSpread(const Summary& s) {
    return Format("%.1f MB (min %.1f, max %.1f)", s.median / 1024, s.min / 1024, s.max / 1024);
}

// One floor of the start-up runs: how it is started and what its rows are held to.
struct StartFloor {
    std::string exe;
    std::vector<std::string> args;
    std::string prefix;  // begins each row's name
    double maxRatio = 0; // start-up target, x floor; 0: a reference row without a target
    double maxExtraMb = 0;
};

// Returns whether both rows were measured.
bool StartUpAndRss(XServer& x, const Launcher& how, const std::string& horavox,
                   const StartFloor& floor, int runs, int rssAfterMs) {
    std::vector<double> mapH, mapF, rssH, rssF;
    std::string failed;
    // Run 0 warms the page cache and the font cache for both and is not counted; the order
    // alternates so that neither program always runs just after the other.
    for (int run = 0; run <= runs; ++run) {
        for (int k = 0; k < 2; ++k) {
            const bool isHoravox = (run + k) % 2 == 0;
            Program p = isHoravox ? Launch(x, how, horavox) : Launch(x, how, floor.exe, floor.args);
            std::this_thread::sleep_until(p.started + std::chrono::milliseconds(rssAfterMs));
            const long rss = Running(p) ? RssKb(p.pid) : -1;
            Stop(p);
            if (rss <= 0 && failed.empty())
                failed = Format("%s ended before its working set was read (run %d)",
                                isHoravox ? "Horavox" : "the floor", run);
            if (run == 0)
                continue;
            (isHoravox ? mapH : mapF).push_back(p.MapMs());
            (isHoravox ? rssH : rssF).push_back(static_cast<double>(rss));
        }
        std::fprintf(stderr, "  start-up run %d/%d\n", run, runs);
    }
    const bool judged = floor.maxRatio > 0;
    const std::string startFigure =
        floor.prefix + Format("start-up: exec -> window mapped (Xvfb MapNotify), n=%d", runs);
    const std::string startTarget =
        judged ? Format("<= %.1f x floor", floor.maxRatio) : "none: for reference";
    const std::string rssFigure =
        floor.prefix + Format("memory: RSS %.0f s after start, n=%d", rssAfterMs / 1000.0, runs);
    const std::string rssTarget = !judged ? "none: for reference"
                                  : floor.maxExtraMb > 0
                                      ? Format("<= floor + %.0f MB", floor.maxExtraMb)
                                      : std::string("<= floor");
    if (!failed.empty()) {
        PrintRow(NotMeasured(startFigure, failed, startTarget));
        PrintRow(NotMeasured(rssFigure, failed, rssTarget));
        return false;
    }
    const Summary h = Summarize(mapH), f = Summarize(mapF);
    const double ratio = h.median / f.median;
    PrintRow({startFigure, MsSpread(h), MsSpread(f), Format("%.2f x", ratio), startTarget,
              judged ? Verdict(ratio <= floor.maxRatio) : "-"});
    const Summary rh = Summarize(rssH), rf = Summarize(rssF);
    const double delta = (rh.median - rf.median) / 1024;
    PrintRow({rssFigure, MbSpread(rh), MbSpread(rf), Format("%+.1f MB", delta), rssTarget,
              judged ? Verdict(delta <= floor.maxExtraMb) : "-"});
    return true;
}

// A program of the connected run, with the board it is connected to (none for the bare
// floor) and what went wrong with it, if anything.
struct Connected {
    std::string name;
    std::unique_ptr<TempPortDir> dir;
    std::unique_ptr<PtyBoard> board;
    Program program;
    std::string trouble;

    void Check(bool ok, const std::string& what) {
        if (!ok && trouble.empty())
            trouble = name + " " + what;
    }
};

struct ConnectedSettings {
    std::string horavox, floor, bare;
    int soakS = 120, cpuS = 60, reportMs = 1000, busyS = 30;
};

// Returns whether every program ran to the end and followed its board.
bool ConnectedRun(XServer& x, const Launcher& how, const ConnectedSettings& set) {
    std::vector<std::unique_ptr<Connected>> all;
    // Whatever happens, every program started here is ended here.
    struct StopAll {
        std::vector<std::unique_ptr<Connected>>& all;
        void Now() {
            for (auto& c : all)
                Stop(c->program);
        }
        ~StopAll() { Now(); }
    } stopAll{all};
    auto start = [&](const std::string& name, const std::string& exe,
                     const std::vector<std::string>& args, bool withBoard) {
        auto c = std::make_unique<Connected>();
        c->name = name;
        Environment env;
        if (withBoard) {
            c->dir = std::make_unique<TempPortDir>();
            c->board = std::make_unique<PtyBoard>(c->dir->Path(), 19);
            env.emplace_back("HORAVOX_PORT_DIR", c->dir->Path());
        }
        c->program = Launch(x, how, exe, args, env);
        all.push_back(std::move(c));
        return all.back().get();
    };
    Connected& h = *start("Horavox", set.horavox, {}, true);
    Connected& f = *start("the floor", set.floor, {}, true);
    // A second, identical floor: how far two copies of the same program differ over the
    // same seconds is the noise of this measure, against which a budget can be read.
    Connected& f2 = *start("the control floor", set.floor, {}, true);
    // The bare floor runs the same 100 ms timer, doing nothing, with no line: for reference.
    Connected& bare = *start("the bare floor", set.bare, {"--tick"}, false);
    std::fprintf(stderr, "  horavox pid %d, floor pid %d\n", static_cast<int>(h.program.pid),
                 static_cast<int>(f.program.pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (Connected* c : {&h, &f, &f2}) {
        if (!PressConnect(c->program, c->board->SlavePath()))
            throw std::runtime_error(c->name + " did not open its board's port after 连接");
    }
    const auto connected = Clock::now();

    // The boards report all seven digits every `reportMs`. Like a real clock the minute
    // moves once every 60 reports (09:10 onwards, so never a full hour) and the
    // temperature's tenths every 5. In the busy phase both labels change on every report.
    std::atomic<bool> stop{false}, busy{false};
    std::thread reporter([&] {
        for (int i = 0; set.reportMs > 0 && !stop.load(); ++i) {
            const int minute = busy ? 10 * (1 + i / 10 % 5) + i % 10 : 10 + i / 60 % 50;
            const int tenths = busy ? i % 10 : i / 5 % 10;
            for (Connected* c : {&h, &f, &f2})
                c->board->Send({0x02, 0x13, static_cast<std::uint8_t>(0x20 | tenths), 0x30, 0x49,
                                static_cast<std::uint8_t>(0x50 | minute / 10),
                                static_cast<std::uint8_t>(0x60 | minute % 10)});
            std::this_thread::sleep_until(connected +
                                          std::chrono::milliseconds(set.reportMs) * (i + 1));
        }
    });

    // Readings of every program's threads at the start and end of a window.
    auto readAll = [&] {
        std::vector<Threads> r;
        for (auto& c : all)
            r.push_back(ThreadsNow(c->program.pid));
        return r;
    };
    auto usesBetween = [&](const std::vector<Threads>& a, const std::vector<Threads>& b) {
        std::vector<CpuUse> u;
        for (std::size_t i = 0; i < all.size(); ++i)
            u.push_back(CpuUse::Between(all[i]->program.pid, a[i], b[i]));
        return u;
    };

    struct Sample {
        double atS;
        long horavoxKb, floorKb;
    };
    std::vector<Sample> samples;
    const auto end = connected + std::chrono::seconds(set.soakS);
    const auto cpuStart = end - std::chrono::seconds(set.cpuS);
    std::vector<Threads> idle0;
    for (auto next = connected + std::chrono::seconds(3);; next += std::chrono::seconds(5)) {
        if (idle0.empty() && next >= cpuStart) {
            std::this_thread::sleep_until(cpuStart);
            idle0 = readAll();
        }
        if (next > end)
            next = end;
        std::this_thread::sleep_until(next);
        samples.push_back({std::chrono::duration<double>(next - connected).count(),
                           RssKb(h.program.pid), RssKb(f.program.pid)});
        if (next == end)
            break;
        if (samples.size() % 12 == 0)
            std::fprintf(stderr, "  connected run %.0f/%d s\n", samples.back().atS, set.soakS);
    }
    const std::vector<CpuUse> idle = usesBetween(idle0, readAll());
    for (auto& c : all)
        c->Check(Running(c->program) && RssKb(c->program.pid) > 0,
                 "was not running at the end of the connected run");
    std::vector<CpuUse> busyUse;
    if (set.busyS > 0) {
        busy = true;
        const auto b0 = readAll();
        std::this_thread::sleep_for(std::chrono::seconds(set.busyS));
        busyUse = usesBetween(b0, readAll());
        for (auto& c : all)
            c->Check(Running(c->program), "was not running at the end of the busy phase");
    }
    stop = true;
    reporter.join();

    // Still following its board after all that: a completed 07:00 must start the melody,
    // whose first code (L1 = 1) reaches the board at the next tick. This is also how a run
    // knows that each program read and decoded the board's bytes.
    for (Connected* c : {&h, &f, &f2}) {
        c->board->ClearReceived();
        c->board->Send({0x30, 0x47, 0x50, 0x60});
    }
    for (Connected* c : {&h, &f, &f2}) {
        c->Check(c->board->WaitForBytes(4, std::chrono::seconds(2)) &&
                     c->board->ReceivedBytes()[0].byte == 1,
                 "did not chime at 07:00 after the run: it did not follow its board");
    }
    stopAll.Now();

    // The scheduler's run time (ns) decides; utime + stime count whole clock ticks, which at
    // these figures are a few a minute.
    auto trouble = [](std::initializer_list<const Connected*> cs) {
        std::string why;
        for (const Connected* c : cs)
            if (!c->trouble.empty())
                why += (why.empty() ? "" : "; ") + c->trouble;
        return why;
    };
    const std::string floorName = "same-job floor";
    auto cpuRows = [&](const std::string& what, const std::vector<CpuUse>& u, int seconds) {
        const int reports = seconds * 1000 / std::max(1, set.reportMs);
        const CpuUse &uh = u[0], &uf = u[1], &uc = u[2], &ub = u[3];
        const std::string figure = Format("idle CPU: %s, %d s", what.c_str(), seconds);
        const std::string wakeFigure =
            Format("wake-ups a board report, by thread: %s, %d s", what.c_str(), seconds);
        if (const std::string why = trouble({&h, &f}); !why.empty()) {
            PrintRow(NotMeasured(figure, why, "<= floor"));
            PrintRow(NotMeasured(wakeFigure, why, "<= floor + 1"));
        } else {
            const double ph = uh.Percent(seconds), pf = uf.Percent(seconds);
            PrintRow({figure, Format("%.3f %% of a core", ph),
                      Format("%.3f %% (%s: Qt SerialPort companion)", pf, floorName.c_str()),
                      Format("%+.3f %%", ph - pf), "<= floor", Verdict(ph <= pf)});
            const double wh = uh.PerReport(uh.runs, reports), wf = uf.PerReport(uf.runs, reports);
            PrintRow({wakeFigure, uh.WakesText(reports), uf.WakesText(reports),
                      Format("%+.1f", wh - wf), "<= floor + 1 (the reader thread)",
                      Verdict(wh <= wf + 1)});
        }
        const std::string controlFigure =
            Format("idle CPU control: two same-job floors, the same %d s", seconds);
        if (const std::string why = trouble({&f, &f2}); !why.empty())
            PrintRow(NotMeasured(controlFigure, why, "none: the noise of the measure"));
        else
            PrintRow({controlFigure,
                      Format("%.3f %% of a core; wake-ups a report %s (a second floor in "
                             "Horavox's place)",
                             uc.Percent(seconds), uc.WakesText(reports).c_str()),
                      Format("%.3f %%", uf.Percent(seconds)),
                      Format("%+.3f %%", uc.Percent(seconds) - uf.Percent(seconds)),
                      "none: the noise of the measure", "-"});
        const std::string bareFigure =
            Format("idle CPU reference: the bare floor, no line, the same %d s", seconds);
        if (const std::string why = trouble({&h, &bare}); !why.empty())
            PrintRow(NotMeasured(bareFigure, why, "none: for reference"));
        else
            PrintRow(
                {bareFigure, Format("Horavox %.3f %% of a core", uh.Percent(seconds)),
                 Format("%.3f %%, %.1f wake-ups/s (window + the same 100 ms timer)",
                        ub.Percent(seconds), static_cast<double>(ub.runs) / std::max(1, seconds)),
                 Format("%+.3f %%", uh.Percent(seconds) - ub.Percent(seconds)),
                 "none: for reference", "-"});
    };
    cpuRows(Format("connected, board reports every %d ms, last of the run", set.reportMs), idle,
            set.cpuS);
    if (set.busyS > 0)
        cpuRows("worst case, every report changes both labels", busyUse, set.busyS);

    // No growth: once the first third of the run is over, RSS never again rises above what
    // it reached in that first third (a page or two of allocator slack allowed).
    const std::string rssFigure =
        Format("memory: RSS after %d s connected to a reporting board", set.soakS);
    if (const std::string why = trouble({&h, &f}); !why.empty()) {
        PrintRow(NotMeasured(rssFigure, why, "<= floor, no growth"));
        return false;
    }
    long plateau = 0, later = 0;
    for (const auto& s : samples) {
        if (s.atS <= set.soakS / 3.0)
            plateau = std::max(plateau, s.horavoxKb);
        else
            later = std::max(later, s.horavoxKb);
    }
    const Sample& first = samples.front();
    const Sample& last = samples.back();
    const double deltaMb = static_cast<double>(last.horavoxKb - last.floorKb) / 1024;
    const bool noGrowth = later <= plateau + 8;
    PrintRow({rssFigure,
              Format("%.1f MB (at 3 s %.1f, max after first third %+ld kB)",
                     static_cast<double>(last.horavoxKb) / 1024,
                     static_cast<double>(first.horavoxKb) / 1024, later - plateau),
              Format("%.1f MB (at 3 s %.1f; %s)", static_cast<double>(last.floorKb) / 1024,
                     static_cast<double>(first.floorKb) / 1024, floorName.c_str()),
              Format("%+.1f MB", deltaMb), "<= floor, no growth",
              Verdict(deltaMb <= 0 && noGrowth)});
    return trouble({&f2, &bare}).empty();
}

} // namespace
} // namespace horavox::bench

int main(int argc, char** argv) {
    using namespace horavox::bench;
    ConnectedSettings set;
    set.horavox = StringOption(argc, argv, "horavox");
    set.floor = StringOption(argc, argv, "floor");
    set.bare = StringOption(argc, argv, "bare");
    if (set.horavox.empty() || set.floor.empty() || set.bare.empty()) {
        std::fprintf(stderr,
                     "usage: %s --horavox=EXE --floor=EXE --bare=EXE [--bare-arg=ARG] [--runs=10]\n"
                     "  [--rss-after-ms=3000] [--soak-s=120] [--cpu-s=60] [--report-ms=1000]\n"
                     "  [--busy-s=30] [--cpu=N]\n"
                     "  --floor: the same-job floor; --bare: the bare floor (reference rows),\n"
                     "  started with ARG when given\n"
                     "  --wine=WINE: EXEs are Windows programs, run as WINE EXE; start-up and\n"
                     "  RSS only, each row named \"Wine: ...\"\n",
                     argv[0]);
        return 2;
    }
    const int runs = static_cast<int>(Option(argc, argv, "runs", 10));
    const int rssAfterMs = static_cast<int>(Option(argc, argv, "rss-after-ms", 3000));
    set.soakS = static_cast<int>(Option(argc, argv, "soak-s", 120));
    set.cpuS = static_cast<int>(std::min<long>(Option(argc, argv, "cpu-s", 60), set.soakS - 5));
    set.reportMs = static_cast<int>(Option(argc, argv, "report-ms", 1000));
    set.busyS = static_cast<int>(Option(argc, argv, "busy-s", 30));
    Launcher how;
    how.runner = StringOption(argc, argv, "wine");
    const bool wine = !how.runner.empty();
    const std::string bareArg = StringOption(argc, argv, "bare-arg");
    std::signal(SIGPIPE, SIG_IGN);
    bool measured = true;
    try {
        XServer x;
        std::fprintf(stderr, "desktop: start-up and RSS, %d runs each\n", runs);
        const std::string prefix = wine ? "Wine: " : "";
        // Under Wine the same-job floor is allowed a tenth more start-up and 2 MB, for the
        // program it is; on Linux nothing.
        if (runs > 0) {
            measured = StartUpAndRss(x, how, set.horavox,
                                     {set.floor, {}, prefix, wine ? 1.1 : 1.0, wine ? 2.0 : 0.0},
                                     runs, rssAfterMs);
            std::fprintf(stderr, "desktop: the same beside the bare floor window\n");
            measured &= StartUpAndRss(
                x, how, set.horavox,
                {set.bare,
                 bareArg.empty() ? std::vector<std::string>{} : std::vector<std::string>{bareArg},
                 prefix + "reference, beside the bare window: ", 0, 0},
                runs, rssAfterMs);
        }
        // The Wine connected run is scripts/bench's: its board is the real horavox-board.
        if (wine)
            return measured ? 0 : 1;
        // Not bound by default: bound to one CPU, whichever program's timer fires first
        // wakes that CPU from idle and pays for it, which the runs showed to be no fairer.
        how.cpu = static_cast<int>(Option(argc, argv, "cpu", -1));
        std::fprintf(stderr, "desktop: connected run, %d s\n", set.soakS);
        measured &= ConnectedRun(x, how, set);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_desktop: %s\n", e.what());
        return 1;
    }
    // A run with a figure that could not be measured has failed.
    return measured ? 0 : 1;
}
