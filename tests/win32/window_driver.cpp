// Drives horavox.exe from inside the same Windows (or Wine) session, the way a user would:
// finds its window and controls by title, class and text, checks where everything is,
// presses 测试音乐 with no board, reads the port box's tooltip, connects to the virtual
// board on COM19, watches the reports and the hourly melody, opens the About box and the
// web page, plays 测试音乐 to the board, and closes the program with Esc.
//
//   window_driver HORAVOX_EXE BOARD_LOG OPENER_RECORD
//   window_driver --flood HORAVOX_EXE PORT
//   window_driver --end-session HORAVOX_EXE PORT
//   window_driver --long-melody HORAVOX_EXE [RECORDING]
//   window_driver --health HORAVOX_EXE PORT SIGNAL_DIR
//   window_driver --wrong-line HORAVOX_EXE PORT
//   window_driver --scaled HORAVOX_EXE
//
// BOARD_LOG is what the board prints (started with --start 06:59:50 on COM19); OPENER_RECORD
// is where the stand-in browser writes each address it is asked to open. With --flood the
// board on COM`PORT` is tests/tools/flood_board: the driver connects, waits for its last report
// (12:34, 12.3℃) and presses Esc while the flood goes on. With --end-session the board on
// COM`PORT` is a quiet one: the driver connects, then ends the session (WM_QUERYENDSESSION,
// WM_ENDSESSION). With --long-melody no board is connected: the melody box is filled to its
// 32767 characters and 测试音乐 clicked, twice; RECORDING, when given, is where what the
// program sounds is being recorded (raw mono 16-bit samples at 22050 Hz), to hear its first
// notes at their pitches.
// With --wrong-line the board on COM`PORT` follows the rate the window sets
// (--line-baud follow): 115200, 19200 and 4800 grey the labels with a sentence naming that rate
// and the board's 9600; 9600 keeps them black.
// With --scaled no board is needed: the window at the screen's scale (a prefix at 144 or
// 192 DPI) is checked against the design. Every wait is bounded; the exit code is the
// number of failed checks.

#include "DpiAwareness.h"
#include "MainWindow.h"
#include "Pitch.h"
#include "WinEvents.h"

#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef HORAVOX_TEST_WEB_HOST
#error "HORAVOX_TEST_WEB_HOST names the host of the web page"
#endif

using horavox::testing::CreatedTopLevelWindows;
using horavox::testing::DescriptionChanges;
using horavox::testing::NameChanges;
using horavox::testing::OnAccessibleChange;
using horavox::testing::OnCreate;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int failures = 0;

std::string Narrow(const std::wstring& text) {
    if (text.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok)
        ++failures;
}

// Polls `done` every 50 ms until it holds or `limit` has passed. Meanwhile the driver's own
// messages are handled: the events of its win-event hook come as messages.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    for (;;) {
        if (done())
            return true;
        if (Clock::now() >= until)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
}

// The text of a window of the program. The program's thread may be busy playing a melody,
// so an answer that does not come within 200 ms reads as `busy`.
bool TextOf(HWND hwnd, std::wstring& text) {
    wchar_t buffer[1024]{};
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, std::size(buffer), reinterpret_cast<LPARAM>(buffer),
                             SMTO_ABORTIFHUNG, 200, &got))
        return false;
    text.assign(buffer, got);
    return true;
}

std::wstring TextNow(HWND hwnd) {
    std::wstring text;
    TextOf(hwnd, text);
    return text;
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[64]{};
    GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
    return name;
}

HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}

struct Child {
    HWND hwnd;
    std::wstring windowClass;
    std::wstring text;
    RECT place; // in the client area of the main window: left, top, width, height
    LONG style;
    LONG exStyle;
};

std::vector<Child> ChildrenOf(HWND window) {
    std::vector<Child> children;
    struct Context {
        HWND window;
        std::vector<Child>* children;
    } context{window, &children};
    EnumChildWindows(
        window,
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* c = reinterpret_cast<Context*>(param);
            RECT r{};
            GetWindowRect(hwnd, &r);
            MapWindowPoints(HWND_DESKTOP, c->window, reinterpret_cast<POINT*>(&r), 2);
            c->children->push_back({hwnd, ClassOf(hwnd), TextNow(hwnd),
                                    RECT{r.left, r.top, r.right - r.left, r.bottom - r.top},
                                    GetWindowLongW(hwnd, GWL_STYLE),
                                    GetWindowLongW(hwnd, GWL_EXSTYLE)});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&context));
    return children;
}

std::string ReadFileText(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int CountLines(const std::string& text, const std::string& line) {
    int count = 0;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        count += l == line ? 1 : 0;
    return count;
}

bool IsClockText(const std::wstring& t) {
    return t.size() == 5 && iswdigit(t[0]) && iswdigit(t[1]) && t[2] == L':' && iswdigit(t[3]) &&
           iswdigit(t[4]);
}

// One control of the window as designed: its class, design-time text and place in the
// client area (controls inside a group box at the box's origin plus their offset).
struct Expected {
    const char* name;
    const wchar_t* windowClass;
    const wchar_t* text;
    RECT place;
};

constexpr const wchar_t* kMelody =
    L"L1,L2,L3,L4,L5,L6,L7,M1,M2,M3,M3,M5,M6,M7,H1,H2,H3,H4,H5,H6,H7,";

const Expected kControls[] = {
    {"分组框3", L"Button", L"配置", {8, 8, 360, 88}},
    {"标签2", L"Static", L"端口号:", {24, 24, 48, 24}},
    {"编辑框_端口号", L"Edit", L"19", {66, 24, 72, 24}},
    {"按钮1", L"Button", L"连接", {232, 24, 72, 24}},
    {"标签3", L"Static", L"波特率:", {24, 56, 48, 24}},
    {"编辑框_波特率", L"Edit", L"9600", {66, 56, 72, 24}},
    {"按钮2", L"Button", L"测试音乐", {232, 56, 72, 24}},
    {"分组框2", L"Button", L"音乐", {8, 104, 360, 48}},
    {"编辑框1", L"Edit", kMelody, {16, 120, 344, 24}},
    {"分组框1", L"Button", L"状态显示", {8, 160, 360, 80}},
    {"标签1", L"Static", L"当前时间", {24, 176, 56, 24}},
    {"标签4", L"Static", L"请连接设备", {80, 176, 128, 24}},
    {"标签6", L"Static", L"当前温度", {24, 208, 56, 24}},
    {"标签5", L"Static", L"请连接设备", {80, 208, 128, 24}},
};

bool SamePlace(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string PlaceText(const RECT& r) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%ld,%ld %ldx%ld", r.left, r.top, r.right, r.bottom);
    return buffer;
}

// A menu item's id, found by its text.
UINT ItemId(HMENU menu, const wchar_t* text) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t buffer[64]{};
        GetMenuStringW(menu, static_cast<UINT>(i), buffer, static_cast<int>(std::size(buffer)),
                       MF_BYPOSITION);
        if (std::wstring(buffer) == text)
            return GetMenuItemID(menu, i);
    }
    return 0;
}

void PressKey(HWND target, WPARAM key) {
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

// A key from the keyboard itself, to the foreground window: unlike a posted key it waits
// in the input queue, behind whatever the program posts to itself.
bool TypeKey(HWND window, WORD key) {
    SetForegroundWindow(window);
    if (!WaitFor([&] { return GetForegroundWindow() == window; }, 5s))
        return false;
    INPUT input[2]{};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = key;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    return SendInput(2, input, sizeof(INPUT)) == 2;
}

// The text of the tool `tool` of the tooltip `tip` (which belongs to the window `owner` of
// `process`): TTM_GETTEXT with its tool description and buffer placed in the program's own
// memory, since a pointer of this program means nothing there.
std::wstring TooltipText(HANDLE process, HWND tip, HWND owner, HWND tool) {
    constexpr std::size_t kChars = 1024;
    auto* remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!remote)
        return L"(no memory in the program)";
    auto* remoteText = reinterpret_cast<wchar_t*>(remote + 1024);
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    info.hwnd = owner;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.lpszText = remoteText;
    std::wstring text(kChars, L'\0');
    DWORD_PTR ignored = 0;
    SIZE_T moved = 0;
    if (WriteProcessMemory(process, remote, &info, sizeof info, &moved) &&
        WriteProcessMemory(process, remoteText, text.data(), kChars * sizeof(wchar_t), &moved) &&
        SendMessageTimeoutW(tip, TTM_GETTEXTW, kChars, reinterpret_cast<LPARAM>(remote),
                            SMTO_ABORTIFHUNG, 5000, &ignored) &&
        ReadProcessMemory(process, remoteText, text.data(), kChars * sizeof(wchar_t), &moved))
        text.resize(wcsnlen(text.c_str(), kChars));
    else
        text = L"(no answer)";
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return text;
}

// The program's visible top-level windows other than `main` (a dialog, a message box).
int OtherWindowsOf(DWORD processId, HWND main) {
    struct Context {
        DWORD processId;
        HWND main;
        int count;
    } context{processId, main, 0};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* c = reinterpret_cast<Context*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == c->processId && hwnd != c->main && IsWindowVisible(hwnd))
                ++c->count;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&context));
    return context.count;
}

HWND FindTooltipOf(DWORD processId) {
    struct Context {
        DWORD processId;
        HWND found;
    } context{processId, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* c = reinterpret_cast<Context*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == c->processId && _wcsicmp(ClassOf(hwnd).c_str(), TOOLTIPS_CLASSW) == 0)
                c->found = hwnd;
            return c->found == nullptr;
        },
        reinterpret_cast<LPARAM>(&context));
    return context.found;
}

// The program's tooltip window (its class is the common controls' tooltip class), which it
// makes on its timer's first tick: waited for up to 10 s.
HWND TooltipOf(DWORD processId) {
    HWND found = nullptr;
    WaitFor([&] { return (found = FindTooltipOf(processId)) != nullptr; },
            std::chrono::seconds(10));
    return found;
}

// What the port box's tooltip should list, read from the registry key Windows keeps of its
// serial ports: "n  COMn  device" a line, by number.
std::wstring PortsInRegistry() {
    std::vector<std::pair<long, std::wstring>> lines;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        for (DWORD i = 0;; ++i) {
            wchar_t name[256]{};
            wchar_t data[256]{};
            DWORD nameLen = 255, dataLen = sizeof data - sizeof(wchar_t), type = 0;
            if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data),
                              &dataLen) != ERROR_SUCCESS)
                break;
            const long number =
                type == REG_SZ && wcsncmp(data, L"COM", 3) == 0 ? wcstol(data + 3, nullptr, 10) : 0;
            if (number > 0)
                lines.emplace_back(number, std::to_wstring(number) + L"  " + data + L"  " + name);
        }
        RegCloseKey(key);
    }
    std::sort(lines.begin(), lines.end());
    std::wstring text;
    for (const auto& line : lines)
        text += (text.empty() ? L"" : L"\n") + line.second;
    return text.empty() ? L"no serial port found" : text;
}

HANDLE Launch(const std::wstring& exe) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        std::printf("FAIL cannot start %s (error %lu)\n", Narrow(exe).c_str(), GetLastError());
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

HWND WindowOf(const std::wstring& title) {
    HWND window = nullptr;
    WaitFor(
        [&] {
            window = FindWindowW(nullptr, title.c_str());
            return window && IsWindowVisible(window);
        },
        20s);
    return window;
}

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The controls a run that only connects needs, found by their places.
struct WindowControls {
    HWND port = nullptr, connect = nullptr, timeLabel = nullptr, temperatureLabel = nullptr;
    HWND baud = nullptr, melody = nullptr;
};

WindowControls ControlsOf(HWND window) {
    WindowControls found;
    if (!window)
        return found;
    for (const Child& c : ChildrenOf(window)) {
        if (SamePlace(c.place, kControls[2].place))
            found.port = c.hwnd;
        else if (SamePlace(c.place, kControls[3].place))
            found.connect = c.hwnd;
        else if (SamePlace(c.place, kControls[5].place))
            found.baud = c.hwnd;
        else if (SamePlace(c.place, kControls[8].place))
            found.melody = c.hwnd;
        else if (SamePlace(c.place, kControls[11].place))
            found.timeLabel = c.hwnd;
        else if (SamePlace(c.place, kControls[13].place))
            found.temperatureLabel = c.hwnd;
    }
    return found;
}

// Types the port number and presses 连接.
void Connect(const WindowControls& controls, const std::wstring& portNumber) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(controls.port, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(portNumber.c_str()),
                        SMTO_ABORTIFHUNG, 5000, &ignored);
    SendMessageTimeoutW(controls.connect, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
}

// The flood: tests/tools/flood_board sends 300 kB/s of status reports counting through the
// minutes at 25.0℃, then the report 12:34 12.3℃, then reports counting on at 12.3℃ while it runs.
// Each report changes the time label, so the window delivers them more slowly than they
// come: the backlog grows while Esc is pressed.
int Flood(const std::wstring& exe, const std::wstring& portNumber) {
    HANDLE process = Launch(exe);
    if (!process)
        return 1;
    const HWND window = WindowOf(L"Horavox 上位机助手 V1.6");
    Check(window != nullptr, "the window is shown");
    const WindowControls controls = ControlsOf(window);
    if (!controls.port || !controls.connect || !controls.timeLabel || !controls.temperatureLabel) {
        Check(false, "the port box, 连接 and the status labels are there");
        TerminateProcess(process, 99);
        CloseHandle(process);
        return failures;
    }
    const HWND port = controls.port, timeLabel = controls.timeLabel,
               temperatureLabel = controls.temperatureLabel;
    const auto connected = Clock::now();
    Connect(controls, portNumber);
    // 12.3℃ shows only once every byte before the 12:34 report has been delivered, in
    // order: a temperature byte of the earlier reports delivered later would undo it.
    const bool last = WaitFor([&] { return TextNow(temperatureLabel) == L"12.3℃"; }, 60s);
    // (The labels are read once more only for the record: a window busy with a slice may
    // not answer within the 200 ms a read waits.)
    Check(last, "the flood's reports arrive in order: 12.3℃ after the 25.0℃ ones (now \"" +
                    Narrow(TextNow(timeLabel)) + "\", \"" + Narrow(TextNow(temperatureLabel)) +
                    "\")");
    std::printf("info from 连接 to the 12:34 report shown: %lld ms\n",
                MillisecondsSince(connected));

    // Esc from the keyboard while the reports keep coming faster than they are shown: once
    // those after 12:34 show, the window is in the middle of them.
    Check(WaitFor(
              [&] {
                  const std::wstring shown = TextNow(timeLabel);
                  return IsClockText(shown) && shown != L"12:34";
              },
              30s),
          "the reports after 12:34 keep coming (now \"" + Narrow(TextNow(timeLabel)) + "\")");
    const bool typed = TypeKey(window, VK_ESCAPE);
    if (!typed) {
        std::printf("info the window could not be brought to the front; Esc is posted\n");
        PressKey(port, VK_ESCAPE);
    }
    // The flood goes on until this driver has ended, so the program ends in the middle of
    // it (the wait is only a bound against hanging; the benchmarks time the close).
    const bool ended = WaitForSingleObject(process, 20000) == WAIT_OBJECT_0;
    Check(ended, "during the flood Esc ends the program");
    if (!ended)
        TerminateProcess(process, 99);
    CloseHandle(process);
    std::printf("%s: %d failed\n", failures == 0 ? "PASS" : "FAIL", failures);
    return failures;
}

std::vector<std::int16_t> Recorded(const std::wstring& path) {
    const std::string raw = ReadFileText(path);
    std::vector<std::int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

// The program's working set: what of its memory is resident now.
long long WorkingSet(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(process, &counters, sizeof counters))
        return -1;
    return static_cast<long long>(counters.WorkingSetSize);
}

// 测试音乐 with no board and a full melody box (32767 characters, Chinese and note names
// mixed: 21845 notes, three hours of them): the window answers at once and the working set
// does not grow with the melody, since it is played as it is rendered.
int LongMelody(const std::wstring& exe, const std::wstring& recording) {
    HANDLE process = Launch(exe);
    if (!process)
        return 1;
    const HWND window = WindowOf(L"Horavox 上位机助手 V1.6");
    Check(window != nullptr, "the window is shown");
    HWND port = nullptr, test = nullptr, melody = nullptr;
    if (window) {
        for (const Child& c : ChildrenOf(window)) {
            if (SamePlace(c.place, kControls[2].place))
                port = c.hwnd;
            else if (SamePlace(c.place, kControls[6].place))
                test = c.hwnd;
            else if (SamePlace(c.place, kControls[8].place))
                melody = c.hwnd;
        }
    }
    if (!port || !test || !melody) {
        Check(false, "the port box, 测试音乐 and the melody box are there");
        TerminateProcess(process, 99);
        CloseHandle(process);
        return failures;
    }
    // Two silent notes first: the sound path under Wine drops the start of a stream, a few
    // hundred milliseconds and more when the program has only just started (on its own
    // side: the same loss with two buffers queued as with four), so the notes looked for
    // below come after it.
    std::wstring text = L"L0,L0,M5,M1,";
    while (text.size() < 32767)
        text += L"音乐H3,中文L5,测试";
    text.resize(32767);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(melody, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                        SMTO_ABORTIFHUNG, 5000, &result);
    SendMessageTimeoutW(melody, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    Check(result == 32767,
          "the melody box holds 32767 characters (" + std::to_string(result) + ")");

    // The start-up is over once the program waits for input and its timer has ticked (the
    // tick makes the tooltip): the working set from then on is the program's at rest.
    Check(WaitForInputIdle(process, 10000) == 0 && TooltipOf(GetProcessId(process)) != nullptr,
          "the program has started and ticks");
    const long long before = WorkingSet(process);
    Check(before > 0, "the program's working set can be read (" + std::to_string(before) + ")");
    std::wstring answer;
    for (int click = 1; click <= 2; ++click) {
        // The click returns, and the window answers a question after it, while the three
        // hours play (the waits are only bounds against hanging; the benchmarks time the
        // answer).
        const bool returned =
            SendMessageTimeoutW(test, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
        const bool answers = WaitFor([&] { return TextOf(port, answer) && answer == L"19"; }, 10s);
        Check(returned && answers, "测试音乐 with a full melody box: the window answers (click " +
                                       std::to_string(click) + ")");
        // Two seconds of it: the working set stays within 20 MB of what it was.
        long long peak = before;
        const auto until = Clock::now() + 2s;
        while (Clock::now() < until) {
            peak = std::max(peak, WorkingSet(process));
            std::this_thread::sleep_for(50ms);
        }
        std::printf("info full melody box, click %d: working set %lld KB, %lld KB more at the "
                    "peak\n",
                    click, before / 1024, (peak - before) / 1024);
        Check(peak - before < 20ll << 20,
              "the working set grows by less than 20 MB (click " + std::to_string(click) + ")");
        if (click != 1 || recording.empty())
            continue;
        // What the first click sounded: G5, then C5 right after it, 500 ms each. How much
        // of the start Wine's sound path drops varies (more at once after the program has
        // started), so the notes are looked for in order, not at a set distance from the
        // first sound; the recorder writes with a delay of its own.
        using horavox::testing::FindTone;
        constexpr int kRate = 22050;
        std::vector<std::int16_t> heard;
        std::size_t g5 = 0, c5 = 0;
        WaitFor(
            [&] {
                heard = Recorded(recording);
                g5 = FindTone(heard, 0, kRate / 5, 783.99, kRate);
                c5 = FindTone(heard, g5, kRate / 5, 523.25, kRate);
                return c5 < heard.size();
            },
            15s);
        std::printf("info heard %zu samples: G5 from sample %zu, C5 from sample %zu\n",
                    heard.size(), g5, c5);
        Check(c5 < heard.size() && c5 - g5 <= kRate,
              "the first notes sound at G5, then C5 right after it");
    }
    Check(OtherWindowsOf(GetProcessId(process), window) == 0, "no message box opened");

    PressKey(port, VK_ESCAPE);
    const bool ended = WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    DWORD code = 99;
    GetExitCodeProcess(process, &code);
    Check(ended && code == 0, "Esc ends the program with exit code " + std::to_string(code));
    if (!ended)
        TerminateProcess(process, 99);
    CloseHandle(process);
    std::printf("%s: %d failed\n", failures == 0 ? "PASS" : "FAIL", failures);
    return failures;
}

} // namespace

// The session ends while the window is connected to the board: the window closes as by its
// close box, so the process ends at once with exit code 0, its port closed on the way.
int EndSession(const std::wstring& exe, const std::wstring& portNumber) {
    HANDLE process = Launch(exe);
    if (!process)
        return 1;
    const HWND window = WindowOf(L"Horavox 上位机助手 V1.6");
    const WindowControls controls = ControlsOf(window);
    Check(controls.port && controls.connect && controls.timeLabel, "the window is shown");
    if (controls.port && controls.connect && controls.timeLabel) {
        Connect(controls, portNumber);
        Check(WaitFor([&] { return TextNow(controls.timeLabel) != L"请连接设备"; }, 20s),
              "connected: the board's reports show");
    }
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000,
                        &answer);
    Check(answer != 0, "the window lets the session end");
    const auto sent = Clock::now();
    SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000,
                        &answer);
    const bool ended = WaitForSingleObject(process, 5000) == WAIT_OBJECT_0;
    DWORD code = 99;
    if (ended)
        GetExitCodeProcess(process, &code);
    else
        TerminateProcess(process, 99);
    std::printf("info WM_ENDSESSION to the end of the program: %lld ms\n", MillisecondsSince(sent));
    Check(ended && code == 0, "the session's end closes the program with exit code 0 (code " +
                                  std::to_string(code) + ")");
    CloseHandle(process);
    std::printf("%s: %d failed\n", failures == 0 ? "PASS" : "FAIL", failures);
    return failures;
}

// The darkest pixel of a status label's caption as the screen shows it (inside its frame),
// the colour of its frame, and whether any caption is drawn.
struct Drawn {
    int darkest = 255;
    COLORREF frame = 0;
    bool caption = false;
};

int Lightness(COLORREF c) {
    const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    return (std::max({r, g, b}) + std::min({r, g, b})) / 2;
}

Drawn DrawnOf(HWND label) {
    Drawn drawn;
    RECT r{};
    GetWindowRect(label, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    drawn.frame = GetPixel(memory, 0, 0);
    const COLORREF background = GetPixel(memory, 2, 2);
    for (int y = 2; y < h - 2; ++y) {
        for (int x = 2; x < w - 2; ++x) {
            const COLORREF c = GetPixel(memory, x, y);
            drawn.darkest = std::min(drawn.darkest, Lightness(c));
            drawn.caption = drawn.caption || c != background;
        }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return drawn;
}

// Starts the program and finds its window, the controls the health checks use and the
// tooltip window; false (the program ended) when any is missing.
bool LaunchWithTip(const std::wstring& exe, HANDLE& process, HWND& window, WindowControls& controls,
                   HWND& tip) {
    process = Launch(exe);
    if (!process)
        return false;
    window = WindowOf(L"Horavox 上位机助手 V1.6");
    controls = ControlsOf(window);
    tip = TooltipOf(GetProcessId(process));
    if (controls.port && controls.baud && controls.melody && controls.connect &&
        controls.timeLabel && controls.temperatureLabel && tip)
        return true;
    Check(false, "the port, baud and melody boxes, 连接, the status labels and the tooltip "
                 "are there");
    TerminateProcess(process, 99);
    CloseHandle(process);
    return false;
}

// Closes the window as its close box does, and says how the checks went.
int CloseAndReport(HANDLE process, HWND window) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    const bool ended = WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    Check(ended, "the window closes");
    if (!ended)
        TerminateProcess(process, 99);
    CloseHandle(process);
    std::printf("%s: %d failed\n", failures == 0 ? "PASS" : "FAIL", failures);
    return failures;
}

// The link's health as the user sees it: the status labels greyed (or not) with the sentence
// in their tooltip, the captions and the button left as they are, and no box.
void CheckHealth(HANDLE process, HWND window, const WindowControls& controls, HWND tip, bool greyed,
                 const std::wstring& sentenceStart, const std::string& when, COLORREF& frame) {
    const std::wstring sentence = TooltipText(process, tip, window, controls.timeLabel);
    std::printf("info %s: the labels' tooltip reads \"%s\"\n", when.c_str(),
                Narrow(sentence).c_str());
    Check(sentence.rfind(sentenceStart, 0) == 0,
          when + ": the labels' tooltip starts \"" + Narrow(sentenceStart) + "\"");
    Check(TooltipText(process, tip, window, controls.temperatureLabel) == sentence,
          when + ": both labels say the same");
    const std::wstring portTip = TooltipText(process, tip, window, controls.port);
    Check(portTip.rfind(sentence + L"\n", 0) == 0,
          when + ": the port box's tooltip starts with the same sentence");
    const int grey = Lightness(GetSysColor(COLOR_GRAYTEXT));
    const auto drawnAsTold = [&](const Drawn& drawn) {
        return drawn.caption && (greyed ? drawn.darkest >= grey - 2 : drawn.darkest < grey - 40);
    };
    for (HWND label : {controls.timeLabel, controls.temperatureLabel}) {
        // The screen shows the label's new colour once its paint has reached it.
        Drawn drawn;
        WaitFor([&] { return drawnAsTold(drawn = DrawnOf(label)); }, 5s);
        std::printf("info %s: darkest caption pixel %d, disabled-text colour %d\n", when.c_str(),
                    drawn.darkest, grey);
        // The frame is the window system's (WS_BORDER): whatever its colour, it never changes.
        if (frame == CLR_INVALID)
            frame = drawn.frame;
        Check(drawn.frame == frame && drawn.caption,
              when + ": the label keeps its frame and shows a caption");
        Check(drawnAsTold(drawn),
              when + (greyed ? ": the caption is greyed" : ": the caption is black"));
    }
    Check(TextNow(controls.connect) == L"连接", when + ": 连接 reads as it did");
    Check(OtherWindowsOf(GetProcessId(process), window) == 0, when + ": no box opened");
}

// What a screen reader in another process reads as the description (accDescription) of a
// control of the program; empty with `asked` false when it cannot ask (Wine 8 does not carry
// an IAccessible from one process to another).
std::wstring ReaderDescriptionOf(HWND control, bool& asked) {
    const std::optional<std::wstring> said = horavox::testing::AccessibleDescriptionOf(control);
    asked = said.has_value();
    return said.value_or(L"");
}

// A reader hears the description of the port box and 连接 change (once each), and reads it
// from another process where the system lets it.
void CheckReaderHears(const WindowControls& controls, const std::wstring& start,
                      const std::string& what) {
    for (HWND control : {controls.port, controls.connect}) {
        const bool heard = WaitFor(
            [&] {
                return std::count(DescriptionChanges().begin(), DescriptionChanges().end(),
                                  control) >= 1;
            },
            5s);
        Check(heard, what + ": a screen reader hears the description of " +
                         (control == controls.port ? "the port box" : "连接") + " change");
        bool asked = false;
        const std::wstring said = ReaderDescriptionOf(control, asked);
        if (!asked)
            std::printf("skip %s: the description read from another process (Wine cannot "
                        "carry an IAccessible across processes)\n",
                        what.c_str());
        else
            Check(said.rfind(start, 0) == 0,
                  what + ": a screen reader reads \"" + Narrow(said) + "\"");
    }
    DescriptionChanges().clear();
}

// 连接 on a port that is not there, on a working one, and a pulled cable: the board on COM`PORT` is
// the virtual board, which run-wine-tests.sh ends when this driver creates `SIGNAL_DIR`\unplug;
// once the lost link shows, the driver creates `SIGNAL_DIR`\lost and waits for `SIGNAL_DIR`\shot (a
// screenshot taken) for up to 20 s.
int Health(const std::wstring& exe, const std::wstring& portNumber, const std::wstring& signals) {
    HANDLE process = nullptr;
    HWND window = nullptr, tip = nullptr;
    WindowControls controls;
    if (!LaunchWithTip(exe, process, window, controls, tip))
        return failures > 0 ? failures : 1;
    // A screen reader asks for accessible objects (COM), and hooks what the program tells of
    // its controls' descriptions.
    const bool com = SUCCEEDED(CoInitialize(nullptr));
    HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_DESCRIPTIONCHANGE, EVENT_OBJECT_DESCRIPTIONCHANGE, nullptr,
                        OnAccessibleChange, GetProcessId(process), 0, WINEVENT_OUTOFCONTEXT);
    Check(hook != nullptr, "a win-event hook listens to the program's description changes");
    auto tipOf = [&] { return TooltipText(process, tip, window, controls.timeLabel); };
    COLORREF frame = CLR_INVALID;
    CheckHealth(process, window, controls, tip, false, L"尚未连接：填好端口号和波特率后请按“连接”",
                "at start", frame);

    DescriptionChanges().clear();
    Connect(controls, L"7");
    WaitFor([&] { return tipOf().rfind(L"COM7 ", 0) == 0; }, 10s);
    CheckReaderHears(controls, L"COM7 无法打开：没有这个端口。", "COM7, no such port");
    CheckHealth(process, window, controls, tip, true, L"COM7 无法打开：没有这个端口。现有端口：",
                "COM7, no such port", frame);
    Check(tipOf().find(L"USB-SERIAL CH340 (COM5)") != std::wstring::npos,
          "the ports present are named as Device Manager names them");
    Check(TextNow(controls.timeLabel) == L"请连接设备", "the caption stays 请连接设备");

    // (A port another program holds is not shown here: Wine lets a second program open a COM
    // port that the first opened for itself alone. The error Windows gives then, access
    // denied, is in the core's table under Wine.)
    Connect(controls, portNumber);
    Check(WaitFor([&] { return IsClockText(TextNow(controls.timeLabel)); }, 15s),
          "连接 on the working port shows the board's time");
    WaitFor([&] { return tipOf().find(L"最近数据") != std::wstring::npos; }, 5s);
    CheckHealth(process, window, controls, tip, false,
                L"COM" + portNumber + L" 已连接（9600 波特），最近数据 ", "working", frame);
    const std::wstring shownTime = TextNow(controls.timeLabel);

    // The cable is pulled: the board goes away.
    std::ofstream((signals + L"\\unplug").c_str()) << "unplug\n";
    Check(WaitFor([&] { return tipOf().find(L" 断开：") != std::wstring::npos; }, 20s),
          "the pulled cable shows as a lost link");
    CheckReaderHears(controls, L"COM" + portNumber + L" 于 ", "the cable pulled");
    CheckHealth(process, window, controls, tip, true, L"COM" + portNumber + L" 于 ",
                "the cable pulled", frame);
    Check(IsClockText(TextNow(controls.timeLabel)), "the last time stays on show (\"" +
                                                        Narrow(TextNow(controls.timeLabel)) +
                                                        "\", was \"" + Narrow(shownTime) + "\")");
    std::ofstream((signals + L"\\lost").c_str()) << "lost\n";
    WaitFor([&] { return std::ifstream((signals + L"\\shot").c_str()).good(); }, 20s);

    const int result = CloseAndReport(process, window);
    if (hook != nullptr)
        UnhookWinEvent(hook);
    if (com)
        CoUninitialize();
    return result;
}

// A wrong baud rate against the board on COM`PORT`, which follows the rate the window sets.
int WrongLine(const std::wstring& exe, const std::wstring& portNumber) {
    HANDLE process = nullptr;
    HWND window = nullptr, tip = nullptr;
    WindowControls controls;
    if (!LaunchWithTip(exe, process, window, controls, tip))
        return failures > 0 ? failures : 1;
    auto tipOf = [&] { return TooltipText(process, tip, window, controls.timeLabel); };
    auto type = [](HWND box, const wchar_t* text) {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                            5000, &ignored);
    };
    // What a wrong rate decodes to may read as a full hour: no melody holds the window then.
    type(controls.melody, L"");
    const std::wstring com = L"COM" + portNumber;
    COLORREF frame = CLR_INVALID;
    for (const wchar_t* baud : {L"115200", L"19200", L"4800"}) {
        const std::string rate = Narrow(baud);
        type(controls.baud, baud);
        Connect(controls, portNumber);
        const std::wstring advice = std::wstring(L"波特率 ") + baud +
                                    L" 可能不对，闹钟用 9600；或者 " + com + L" 上不是闹钟";
        Check(WaitFor([&] { return tipOf().find(advice) != std::wstring::npos; }, 15s),
              rate + ": the tooltip names " + rate + " and the board's 9600");
        CheckHealth(process, window, controls, tip, true, com + L" 收到的数据不像闹钟发出的（",
                    rate + " baud", frame);
    }
    type(controls.baud, L"9600");
    Connect(controls, portNumber);
    // The board at its own rate, a report each 12 board seconds: once its clock shows two
    // minutes later than at first (5 to 10 reports on), the labels have been black all along.
    auto minuteOf = [](const std::wstring& t) {
        return IsClockText(t)
                   ? std::stoi(Narrow(t.substr(0, 2))) * 60 + std::stoi(Narrow(t.substr(3, 2)))
                   : -1;
    };
    Check(WaitFor([&] { return tipOf().find(L"最近数据") != std::wstring::npos; }, 15s),
          "9600: the board's reports arrive");
    const int first = minuteOf(TextNow(controls.timeLabel));
    bool greyed = false;
    Check(WaitFor(
              [&] {
                  greyed = greyed || tipOf().find(L"不像闹钟") != std::wstring::npos;
                  return minuteOf(TextNow(controls.timeLabel)) >= first + 2;
              },
              30s),
          "9600: the board's clock runs on");
    Check(!greyed, "9600: the labels never said the bytes were not the board's");
    CheckHealth(process, window, controls, tip, false, com + L" 已连接（9600 波特），最近数据 ",
                "9600 baud", frame);

    return CloseAndReport(process, window);
}

// At the screen's scale (the prefix's LogPixels): the outer frame and every control are the
// design's, as much larger as the scale is, within a pixel a side; Esc still closes.
int Scaled(const std::wstring& exe) {
    HANDLE process = Launch(exe);
    if (!process)
        return 1;
    const HWND window = WindowOf(L"Horavox 上位机助手 V1.6");
    Check(window != nullptr, "the window is shown");
    if (!window) {
        TerminateProcess(process, 99);
        CloseHandle(process);
        return failures;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    std::printf("info the screen's scale: %d DPI\n", dpi);
    const auto scaled = [dpi](long length) {
        return std::lround(static_cast<double>(length) * dpi / 96.0);
    };
    const auto within = [](long got, long wanted) {
        return got >= wanted - 1 && got <= wanted + 1;
    };
    RECT outer{};
    GetWindowRect(window, &outer);
    const long width = outer.right - outer.left, height = outer.bottom - outer.top;
    Check(within(width, scaled(380)) && within(height, scaled(293)),
          "outer frame " + std::to_string(width) + " x " + std::to_string(height) + ", designed " +
              std::to_string(scaled(380)) + " x " + std::to_string(scaled(293)));
    Check(within(outer.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2) &&
              within(outer.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2),
          "centred on the screen");
    const std::vector<Child> children = ChildrenOf(window);
    for (const Expected& e : kControls) {
        const RECT wanted{scaled(e.place.left), scaled(e.place.top),
                          scaled(e.place.left + e.place.right) - scaled(e.place.left),
                          scaled(e.place.top + e.place.bottom) - scaled(e.place.top)};
        const Child* match = nullptr;
        for (const Child& c : children) {
            if (_wcsicmp(c.windowClass.c_str(), e.windowClass) == 0 && c.text == e.text &&
                within(c.place.left, wanted.left) && within(c.place.top, wanted.top) &&
                within(c.place.left + c.place.right, wanted.left + wanted.right) &&
                within(c.place.top + c.place.bottom, wanted.top + wanted.bottom))
                match = &c;
        }
        Check(match != nullptr, std::string(e.name) + " \"" + Narrow(e.text) + "\" at " +
                                    PlaceText(wanted) + " (+-1 a side)");
    }
    PressKey(FocusOf(window) ? FocusOf(window) : window, VK_ESCAPE);
    const bool ended = WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    Check(ended, "Esc ends the program");
    if (!ended)
        TerminateProcess(process, 99);
    CloseHandle(process);
    std::printf("%s: %d failed\n", failures == 0 ? "PASS" : "FAIL", failures);
    return failures;
}

int wmain(int argc, wchar_t** argv) {
    horavox::testing::AwareOfEachScreen();
    if (argc == 3 && std::wstring(argv[1]) == L"--scaled")
        return Scaled(argv[2]);
    if (argc == 5 && std::wstring(argv[1]) == L"--health")
        return Health(argv[2], argv[3], argv[4]);
    if (argc == 4 && std::wstring(argv[1]) == L"--wrong-line")
        return WrongLine(argv[2], argv[3]);
    if (argc == 4 && std::wstring(argv[1]) == L"--flood")
        return Flood(argv[2], argv[3]);
    if (argc == 4 && std::wstring(argv[1]) == L"--end-session")
        return EndSession(argv[2], argv[3]);
    if ((argc == 3 || argc == 4) && std::wstring(argv[1]) == L"--long-melody")
        return LongMelody(argv[2], argc == 4 ? argv[3] : L"");
    if (argc != 4) {
        std::fprintf(stderr, "usage: window_driver HORAVOX_EXE BOARD_LOG OPENER_RECORD\n"
                             "       window_driver --flood HORAVOX_EXE PORT\n"
                             "       window_driver --end-session HORAVOX_EXE PORT\n"
                             "       window_driver --long-melody HORAVOX_EXE [RECORDING]\n"
                             "       window_driver --health HORAVOX_EXE PORT SIGNAL_DIR\n"
                             "       window_driver --wrong-line HORAVOX_EXE PORT\n"

                             "       window_driver --scaled HORAVOX_EXE\n");
        return 2;
    }
    const std::wstring exe = argv[1];
    const std::wstring boardLog = argv[2];
    const std::wstring openerRecord = argv[3];
    const std::wstring title = L"Horavox 上位机助手 V1.6";

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + exe + L"\"";
    const auto launched = Clock::now();
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        std::printf("FAIL cannot start %s (error %lu)\n", Narrow(exe).c_str(), GetLastError());
        return 1;
    }
    CloseHandle(process.hThread);

    const HWND window = WindowOf(title);
    const auto startMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - launched).count();
    Check(window != nullptr, "the window \"Horavox 上位机助手 V1.6\" is shown");
    if (!window) {
        TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hProcess);
        return failures;
    }
    std::printf("info start-up to a visible window: %lld ms\n", static_cast<long long>(startMs));

    // The frame: 380 x 293, centred, fixed, with a minimise box and no maximise box.
    RECT outer{};
    GetWindowRect(window, &outer);
    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    const RECT wanted{(screenW - 380) / 2, (screenH - 293) / 2, 380, 293};
    const RECT got{outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top};
    Check(SamePlace(got, wanted),
          "outer frame " + PlaceText(got) + ", centred " + PlaceText(wanted));
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    Check((style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX)) ==
              (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
          "caption, system menu and minimise box");
    Check((style & (WS_MAXIMIZEBOX | WS_THICKFRAME)) == 0, "no maximise box, no sizing frame");

    // The menu bar: one popup 菜单 holding 帮助 and 关于. Windows lets another process read
    // a window's menu; Wine keeps menus to their process, and there the window's own ids
    // are used (win32_frontend checks the menu in-process).
    UINT helpId = horavox::MainWindow::kHelpItemId;
    UINT aboutId = horavox::MainWindow::kAboutItemId;
    HMENU bar = GetMenu(window);
    if (bar && GetMenuItemCount(bar) >= 0) {
        HMENU popup = GetSubMenu(bar, 0);
        wchar_t popupText[32]{};
        GetMenuStringW(bar, 0, popupText, 32, MF_BYPOSITION);
        Check(GetMenuItemCount(bar) == 1 && std::wstring(popupText) == L"菜单",
              "the menu bar holds one popup 菜单");
        Check(popup && GetMenuItemCount(popup) == 2 &&
                  ItemId(popup, L"帮助") == GetMenuItemID(popup, 0) &&
                  ItemId(popup, L"关于") == GetMenuItemID(popup, 1),
              "菜单 holds 帮助 then 关于");
        if (popup) {
            helpId = ItemId(popup, L"帮助");
            aboutId = ItemId(popup, L"关于");
        }
    } else {
        Check(bar != nullptr, "the window has a menu bar");
        std::printf("info the menu of another process cannot be read here\n");
    }

    // Every control at its place with its design-time text.
    const std::vector<Child> children = ChildrenOf(window);
    HWND found[std::size(kControls)]{};
    for (std::size_t i = 0; i < std::size(kControls); ++i) {
        const Expected& e = kControls[i];
        for (const Child& c : children) {
            if (_wcsicmp(c.windowClass.c_str(), e.windowClass) == 0 && c.text == e.text &&
                SamePlace(c.place, e.place))
                found[i] = c.hwnd;
        }
        Check(found[i] != nullptr,
              std::string(e.name) + " \"" + Narrow(e.text) + "\" at " + PlaceText(e.place));
    }
    Check(children.size() == std::size(kControls),
          "no other controls (" + std::to_string(children.size()) + ")");
    HWND port = found[2], connect = found[3], baud = found[5], test = found[6], melody = found[8];
    HWND timeLabel = found[11], temperatureLabel = found[13];
    for (HWND edit : {port, baud, melody}) {
        if (!edit)
            continue;
        Check((GetWindowLongW(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) &&
                  (GetWindowLongW(edit, GWL_STYLE) & ES_AUTOHSCROLL),
              "edit box " + Narrow(TextNow(edit)).substr(0, 8) + " is sunken and scrolls");
    }
    for (HWND label : {timeLabel, temperatureLabel}) {
        if (!label)
            continue;
        const LONG s = GetWindowLongW(label, GWL_STYLE);
        Check((s & WS_BORDER) && (s & SS_TYPEMASK) == SS_CENTER && (s & SS_CENTERIMAGE),
              "status label framed and centred both ways");
    }
    for (std::size_t i : {0u, 7u, 9u}) {
        if (found[i])
            Check((GetWindowLongW(found[i], GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX,
                  std::string(kControls[i].name) + " is a group box");
    }
    // Screen readers name an edit box after the static text (or group box) just before it
    // among its siblings: the boxes read as 端口号, 波特率 and 音乐, as on Linux. (Wine's
    // oleacc names an edit box after its own text, so the order is what can be checked.)
    struct Named {
        HWND box;
        const wchar_t* caption;
        const wchar_t* windowClass;
        const char* name;
    };
    for (const Named& n : {Named{port, L"端口号:", L"Static", "端口号"},
                           Named{baud, L"波特率:", L"Static", "波特率"},
                           Named{melody, L"音乐", L"Button", "音乐"}}) {
        if (!n.box)
            continue;
        HWND before = GetWindow(n.box, GW_HWNDPREV);
        Check(before && TextNow(before) == n.caption &&
                  _wcsicmp(ClassOf(before).c_str(), n.windowClass) == 0,
              "the box named " + std::string(n.name) + " comes just after the caption \"" +
                  Narrow(n.caption) + "\" (" + Narrow(before ? TextNow(before) : L"none") + ")");
    }
    if (!port || !connect || !baud || !test || !melody || !timeLabel || !temperatureLabel) {
        TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hProcess);
        return failures;
    }

    // Focus starts in the port box; Tab cycles port, baud, 连接, 测试音乐, melody, port.
    Check(WaitFor([&] { return FocusOf(window) == port; }, 5s), "the focus starts in 端口号");
    const HWND cycle[] = {baud, connect, test, melody, port};
    const char* cycleNames[] = {"编辑框_波特率", "按钮1", "按钮2", "编辑框1", "编辑框_端口号"};
    for (std::size_t i = 0; i < std::size(cycle); ++i) {
        PressKey(FocusOf(window), VK_TAB);
        Check(WaitFor([&] { return FocusOf(window) == cycle[i]; }, 5s),
              std::string("Tab moves to ") + cycleNames[i]);
    }
    // Enter and F1 do nothing: the keys are handled in order, so once a Tab posted after
    // them has moved the focus, they have been handled, and the window is still there.
    PressKey(port, VK_RETURN);
    PressKey(port, VK_F1);
    PressKey(port, VK_TAB);
    Check(WaitFor([&] { return FocusOf(window) == baud; }, 5s) && IsWindow(window) &&
              WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT,
          "Enter and F1 leave the window as it was");

    // 测试音乐 with no board plays the melody on the computer's speaker in the background.
    // Here there is no sound device: the click returns (a click that played the melody
    // itself would hold the window its 10.5 s, past the 5 s the click is given), no message
    // box opens, the window keeps answering and nothing goes to the board. A hook hears of
    // every top-level window the program makes: a box (a dialog) however briefly it stayed.
    HWINEVENTHOOK createHook =
        SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, OnCreate,
                        process.dwProcessId, 0, WINEVENT_OUTOFCONTEXT);
    Check(createHook != nullptr, "a win-event hook hears of the program's new windows");
    const auto boxesMade = [] {
        return std::count_if(CreatedTopLevelWindows().begin(), CreatedTopLevelWindows().end(),
                             [](HWND made) { return ClassOf(made) == L"#32770"; });
    };
    DWORD_PTR ignored = 0;
    const bool returned =
        SendMessageTimeoutW(test, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored) != 0;
    Check(returned, "测试音乐 with no board returns at once");
    std::wstring answer;
    Check(WaitFor([&] { return TextOf(port, answer) && answer == L"19"; }, 5s) &&
              WaitFor([&] { return TextOf(test, answer) && answer == L"测试音乐"; }, 5s),
          "the window keeps answering after 测试音乐");
    // Watched for two seconds after the window has answered (a bound of the driver's own).
    Check(!WaitFor([&] { return boxesMade() > 0; }, 2s) &&
              OtherWindowsOf(process.dwProcessId, window) == 0,
          "测试音乐 with no board opens no message box");
    Check(ReadFileText(boardLog).find("note ") == std::string::npos,
          "测试音乐 with no board sends nothing to the board");

    // 连接 opens COM19: the board's reports show as time and temperature. A screen reader
    // hears each status label's new text as a name change of the label.
    HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr,
                        OnAccessibleChange, process.dwProcessId, 0, WINEVENT_OUTOFCONTEXT);
    Check(hook != nullptr, "a win-event hook listens to the program's name changes");
    SendMessageTimeoutW(connect, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
    const bool reported = WaitFor(
        [&] { return IsClockText(TextNow(timeLabel)) && TextNow(temperatureLabel) == L"25.6℃"; },
        15s);
    Check(reported, "the board's reports show: \"" + Narrow(TextNow(timeLabel)) + "\" and \"" +
                        Narrow(TextNow(temperatureLabel)) + "\"");
    const auto heard = [&](HWND label) {
        return std::count(NameChanges().begin(), NameChanges().end(), label);
    };
    WaitFor([&] { return heard(timeLabel) > 0 && heard(temperatureLabel) > 0; }, 5s);
    Check(heard(timeLabel) > 0 && heard(temperatureLabel) > 0,
          "the status labels' new texts raise name changes (time " +
              std::to_string(heard(timeLabel)) + ", temperature " +
              std::to_string(heard(temperatureLabel)) + ", of " +
              std::to_string(NameChanges().size()) + " in all)");
    if (hook)
        UnhookWinEvent(hook);
    const std::wstring before = TextNow(timeLabel);
    Check(before == L"06:59",
          "before the chime the board's time reads 06:59 (" + Narrow(before) + ")");

    // The About box, opened before 07:00: its own loop keeps the ticks and the bytes
    // coming, so 07:00 shows and the melody is played while it is open.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(aboutId, 0), 0);
    HWND about = nullptr;
    Check(WaitFor(
              [&] {
                  about = FindWindowW(nullptr, L"关于");
                  return about != nullptr && IsWindowVisible(about);
              },
              10s),
          "关于 opens the About box");
    if (about) {
        // The hook that heard of no box after 测试音乐 hears of this one.
        WaitFor([&] { return boxesMade() > 0; }, 5s);
        Check(std::count(CreatedTopLevelWindows().begin(), CreatedTopLevelWindows().end(), about) >
                  0,
              "the hook that listens for boxes hears of the About box");
        std::wstring aboutText;
        for (const Child& c : ChildrenOf(about)) {
            if (_wcsicmp(c.windowClass.c_str(), L"Static") == 0 && c.text.size() > aboutText.size())
                aboutText = c.text;
        }
        const std::wstring first = L"软件用途：基于小脚丫FPGA开发板设计的智能闹钟上位机\r\n";
        const std::wstring third = L"\r\n项目网址：https://" HORAVOX_TEST_WEB_HOST;
        const auto secondEnd = aboutText.rfind(L"\r\n");
        Check(aboutText.rfind(first, 0) == 0 && secondEnd > first.size() &&
                  aboutText.substr(secondEnd) == third,
              "the About box shows its three lines");
        std::vector<std::wstring> buttons;
        for (const Child& c : ChildrenOf(about)) {
            if (_wcsicmp(c.windowClass.c_str(), L"Button") == 0 && IsWindowVisible(c.hwnd))
                buttons.push_back(c.text);
        }
        Check(buttons.size() == 1 && buttons.front() == L"确定",
              "the About box's one button reads 确定");
        Check(WaitFor([&] { return TextNow(timeLabel) == L"07:00"; }, 20s),
              "with the About box open, the time label moves on to 07:00");
        Check(WaitFor(
                  [&] {
                      return ReadFileText(boardLog).find("melody 1 notes 21 seconds") !=
                             std::string::npos;
                  },
                  30s),
              "with the About box open, 07:00 plays the melody: 21 notes, then the end");
        const std::string log = ReadFileText(boardLog);
        const auto line = log.find("melody 1 notes 21 seconds");
        Check(line != std::string::npos &&
                  log.substr(line, log.find('\n', line) - line).find("unfinished") ==
                      std::string::npos,
              "the melody ends with its closing 0");
        PostMessageW(about, WM_COMMAND, IDOK, 0);
        Check(WaitFor([&] { return !IsWindow(about); }, 10s), "OK closes the About box");
    }
    if (createHook)
        UnhookWinEvent(createHook);

    // 帮助, twice: each choice hands the web page to the shell's opener.
    const std::string page = "https://" HORAVOX_TEST_WEB_HOST "/?id=183";
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(helpId, 0), 0);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(helpId, 0), 0);
    Check(WaitFor([&] { return CountLines(ReadFileText(openerRecord), page) == 2; }, 30s),
          "帮助 twice opens " + page + " twice");

    // The port box's tooltip: the serial ports Windows lists, one a line, looked up when it
    // opens. Under Wine a pointer moved from another program does not open it, so its text
    // is asked for as the tip itself asks when it opens, through memory in the program.
    HWND tip = TooltipOf(process.dwProcessId);
    Check(tip != nullptr && !IsWindowVisible(tip), "端口号 has a tooltip, hidden at rest");
    if (tip) {
        // It starts with how the link is, then lists the ports: Device Manager's (the Ports
        // class, with the adapter run-wine-tests.sh registered as COM5) and the registry's.
        const std::wstring shown = TooltipText(process.hProcess, tip, window, port);
        std::printf("info the tooltip reads: \"%s\"\n", Narrow(shown).c_str());
        const std::wstring head = L"COM19 已连接（9600 波特），最近数据 ";
        const auto lineEnd = shown.find(L'\n');
        Check(shown.rfind(head, 0) == 0 && lineEnd != std::wstring::npos,
              "the tooltip starts with the link's health: \"" + Narrow(head) + "…\"");
        const std::wstring ports = lineEnd == std::wstring::npos ? L"" : shown.substr(lineEnd + 1);
        Check(ports.find(L"5  COM5  USB-SERIAL CH340 (COM5)") != std::wstring::npos,
              "the tooltip names the registered adapter as Device Manager does: \"5  COM5  "
              "USB-SERIAL CH340 (COM5)\"");
        std::wstring registry = PortsInRegistry();
        bool all = true;
        for (std::size_t at = 0; at < registry.size();) {
            const std::size_t end = std::min(registry.find(L'\n', at), registry.size());
            all = all && ports.find(registry.substr(at, end - at)) != std::wstring::npos;
            at = end + 1;
        }
        Check(all, "the tooltip lists the registry's ports too: \"" + Narrow(registry) + "\"");
        // The melody box's tooltip says what the board will get, and follows the text.
        const std::wstring atStart = TooltipText(process.hProcess, tip, window, melody);
        Check(atStart == L"21 个音符，10.5 秒：L1 L2 L3 L4 L5 L6 L7 M1 M2 M3 M3 M5 M6 M7 H1 H2 H3 "
                         L"H4 H5 H6 H7",
              "编辑框1's tooltip: 21 notes, 10.5 s (\"" + Narrow(atStart) + "\")");
        SendMessageTimeoutW(melody, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"L1, L2"),
                            SMTO_ABORTIFHUNG, 5000, nullptr);
        const std::wstring typed = TooltipText(process.hProcess, tip, window, melody);
        Check(typed == L"2 个音符，1 秒：L1 L1\n第 2 项 “ L” 不是音名，将发送 1（L1）",
              "typed \"L1, L2\": the tooltip names the second entry (\"" + Narrow(typed) + "\")");
        SendMessageTimeoutW(melody, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kMelody),
                            SMTO_ABORTIFHUNG, 5000, nullptr);
    }

    // 测试音乐 with the board connected: the melody goes to the board, 21 notes and the 0.
    PostMessageW(test, BM_CLICK, 0, 0);
    Check(WaitFor(
              [&] {
                  return ReadFileText(boardLog).find("melody 2 notes 21 seconds") !=
                         std::string::npos;
              },
              40s),
          "测试音乐 with the board connected sends it the melody: 21 notes");
    // The window answers again once the melody is out.
    Check(WaitFor([&] { return TextOf(test, answer) && answer == L"测试音乐"; }, 10s),
          "the window answers after the melody");

    // Esc closes the program at once, connected as it is, with exit code 0.
    // After the About box the window may not have the focus back; the key then goes to the
    // port box, as a click there would send it.
    HWND focus = FocusOf(window);
    PressKey(focus && IsChild(window, focus) ? focus : port, VK_ESCAPE);
    const bool ended = WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0;
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    Check(ended && code == 0, "Esc ends the program with exit code " + std::to_string(code));
    if (!ended)
        TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hProcess);
    std::printf("%s: %d failed\n", failures == 0 ? "PASS" : "FAIL", failures);
    return failures;
}
