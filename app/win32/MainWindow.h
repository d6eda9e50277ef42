#pragma once

#include "WinSpeaker.h"
#include "program/Controls.h"
#include "program/Program.h"
#include "program/ProgramState.h"
#include "program/WindowLayout.h"

#include <windows.h>

#include <optional>
#include <string>

namespace horavox {

// The program's only window on Win32: it builds its controls from the window's layout table
// and binds every event to the program's handler. Members keep the design names of the
// controls.
class MainWindow : public Controls {
public:
    static constexpr UINT_PTR kTimerId = 1;
    // The next slice of a backlog: a timer message, which waits for keys, clicks and paint.
    static constexpr UINT_PTR kSliceTimerId = 2;
    // Posted by the link's reader thread: bytes are waiting (or the line was lost).
    static constexpr UINT kWakeMessage = WM_APP + 1;

    // Ids of the controls and menu items that send WM_COMMAND. 1 and 2 are IDOK and
    // IDCANCEL, which the dialog manager sends for Enter and Esc.
    enum Id : int {
        kPortId = 101,
        kBaudId,
        kConnectId,
        kTestMelodyId,
        kMelodyId,
        kHelpItemId = 201,
        kAboutItemId,
    };

    explicit MainWindow(ProgramState& state);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The menu bar: one popup 菜单 holding 帮助 and 关于.
    static HMENU CreateMenuBar();
    // Creates the window hidden, with its menu bar, controls and running timer.
    bool Create(HINSTANCE instance);
    // Shows the window with its outer frame 380 x 293 (at 100 % scaling, and as much larger
    // as the screen's scale is), centred on the primary screen.
    void ShowCentred();
    // Runs the message loop until the window is gone; returns the exit code.
    int Run();

    // The handlers the window's events are bound to.
    Program& Handlers() { return program_; }

    // What the window offers the handlers.
    Text ReadEditBox(EditBox box) override;
    void SetLabelCaption(Label label, std::string_view caption) override;
    void SetEditBoxDescription(EditBox box, std::string_view description) override;
    void ShowLinkHealth(bool dimmed, std::string_view sentence) override;
    // Puts the captions the last handler set on the labels.
    void ShowCaptions();
    // What a screen reader hears of the port box and 连接 after their names (their
    // accDescription), as of now: how the link is and, once the board has reported, the
    // time and the temperature shown.
    std::wstring DescriptionNow() const;

    HWND Handle() const { return hwnd_; }
    // The scale the window is laid out for, in dots per inch (96 is 100 %).
    UINT Dpi() const { return dpi_; }
    // The outer frame's size at that scale.
    SIZE OuterSize() const;

    HWND 分组框3 = nullptr;
    HWND 标签2 = nullptr;
    HWND 编辑框_端口号 = nullptr;
    HWND 按钮1 = nullptr;
    UINT_PTR 时钟1 = 0;
    SerialLink* 端口1 = nullptr;
    HWND 标签3 = nullptr;
    HWND 编辑框_波特率 = nullptr;
    HWND 按钮2 = nullptr;
    HWND 分组框2 = nullptr;
    HWND 编辑框1 = nullptr;
    HWND 分组框1 = nullptr;
    HWND 标签1 = nullptr;
    HWND 标签4 = nullptr;
    HWND 标签6 = nullptr;
    HWND 标签5 = nullptr;
    HMENU 菜单 = nullptr;

private:
    std::optional<std::wstring> pendingTime_;
    std::optional<std::wstring> pendingTemperature_;

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The handler's cases that take more than a line.
    void OnTimer(UINT_PTR id);
    bool OnTipOpening(NMHDR* header); // false: not the tooltip asking for its text
    LRESULT ColourOf(UINT message, HDC dc, HWND control) const;
    void OnDpiChanged(UINT dpi, const RECT& suggested);
    // Moves the focus `step` places round kTabOrder (1: Tab, -1: Shift+Tab).
    void MoveFocus(int step);
    void CreateControls();
    HWND MakeControl(const WindowControl& control);
    // The member that holds the control of that design name; nullptr for those with no face.
    HWND* Slot(std::string_view name);
    // Lays the controls out and sets their font for the scale `dpi`.
    void ApplyDpi(UINT dpi);
    void CreatePortTip();
    void AddStatusLabelTips();
    // Gives `control` a tool in the window's tooltip, its text asked for when it opens.
    void AddTipTo(HWND control);
    COLORREF StatusTextColour(HWND control) const;
    void OnCommand(int id, int code);
    void WakeForDelivery();
    // DescriptionNow of the window `control` lies in, if that window is still there.
    static std::wstring DescribeForReader(HWND control);
    // Sets a status label's text and tells screen readers its name changed.
    void ShowStatus(HWND label, const std::wstring& text);
    void Shutdown();

    // The thread that made the window and runs its loop.
    const DWORD uiThread_ = GetCurrentThreadId();
    // Before the program, which plays on it, and after it when the window goes.
    WinSpeaker speaker_;
    Program program_;
    // The tooltips of the port box (the serial ports present, looked up each time it opens)
    // and of the melody box (what it will play, kept as the text changes).
    HWND portTip_ = nullptr;
    bool tipsMade_ = false; // on the first tick of 时钟1
    // The text of the last tip to open over the port box or a status label, as of then; the
    // tip reads it after the request returns.
    std::wstring tipText_;
    std::wstring melodyTipText_;
    // Whether the status labels' captions are greyed.
    bool healthDimmed_ = false;
    HINSTANCE instance_ = nullptr;
    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    UINT dpi_ = kDesignDpi;
    HICON icon_ = nullptr;
};

} // namespace horavox
