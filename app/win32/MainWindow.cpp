#include "MainWindow.h"

#include "AccessibleControl.h"
#include "Commands.h"
#include "Cp936.h"
#include "DesignFont.h"
#include "Dpi.h"
#include "program/AppInfo.h"

#include <string_view>

#include <commctrl.h>

namespace horavox {

namespace {

constexpr const wchar_t* kWindowClass = L"HoravoxMainWindow";

constexpr DWORD kLabelStyle = SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX;
constexpr DWORD kStatusStyle = SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX | WS_BORDER;
constexpr DWORD kEditStyle = ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP;
constexpr DWORD kButtonStyle = BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | BS_MULTILINE | WS_TABSTOP;
constexpr DWORD kGroupStyle = BS_GROUPBOX | BS_LEFT;

// The id a control sends WM_COMMAND with; -1 for those whose messages nobody reads.
int ControlId(std::string_view name) {
    if (name == "编辑框_端口号")
        return MainWindow::kPortId;
    if (name == "编辑框_波特率")
        return MainWindow::kBaudId;
    if (name == "按钮1")
        return MainWindow::kConnectId;
    if (name == "按钮2")
        return MainWindow::kTestMelodyId;
    if (name == "编辑框1")
        return MainWindow::kMelodyId;
    return -1;
}

} // namespace

MainWindow::MainWindow(ProgramState& state)
    : program_(
          state, *this, [this] { WakeForDelivery(); }, &speaker_) {
    端口1 = &program_.Link();
}

void MainWindow::WakeForDelivery() {
    if (GetCurrentThreadId() != uiThread_) {
        // From the link's reader thread; a window that is gone drops the message.
        PostMessageW(hwnd_, kWakeMessage, 0, 0);
        return;
    }
    // From a delivery that left a backlog. A posted message is taken before any key, click
    // or repaint, so one posted per slice would hold Esc and the labels until the whole
    // backlog is through; a timer message is taken only once none of them is waiting.
    if (hwnd_)
        SetTimer(hwnd_, kSliceTimerId, USER_TIMER_MINIMUM, nullptr);
}

MainWindow::~MainWindow() {
    Shutdown();
    if (hwnd_)
        DestroyWindow(hwnd_);
    if (font_)
        DeleteObject(font_);
}

bool MainWindow::Create(HINSTANCE instance) {
    instance_ = instance;
    icon_ = static_cast<HICON>(LoadImageW(instance, L"IDI_ICON1", IMAGE_ICON, 16, 16, 0));

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hIcon = icon_;
    wc.hIconSm = icon_;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;

    HMENU bar = CreateMenuBar();
    菜单 = GetSubMenu(bar, 0);

    // Fixed frame: caption, system menu and minimise box; no maximise box, no sizing.
    constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    const std::wstring title = FromUtf8(WindowTitle());
    hwnd_ = CreateWindowExW(0, kWindowClass, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                            kWindowOuterWidth, kWindowOuterHeight, nullptr, bar, instance, this);
    if (!hwnd_) {
        DestroyMenu(bar);
        return false;
    }
    // The layout and the font are the design's at the scale of the screen the window is on.
    dpi_ = DpiOfWindow(hwnd_);
    font_ = CreateDesignFont(dpi_);
    CreateControls();
    // The timer ticks from now on; its ticks wait in the queue until the loop runs.
    时钟1 = SetTimer(hwnd_, kTimerId, static_cast<UINT>(kTickInterval.count()), nullptr);
    return true;
}

HMENU MainWindow::CreateMenuBar() {
    // No separators, check marks, shortcuts or accelerators.
    HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING, kHelpItemId, FromUtf8(kHelpItemCaption).c_str());
    AppendMenuW(popup, MF_STRING, kAboutItemId, FromUtf8(kAboutItemCaption).c_str());
    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), FromUtf8(kMenuCaption).c_str());
    return bar;
}

HWND MainWindow::MakeControl(const WindowControl& control) {
    const wchar_t* windowClass = L"STATIC";
    DWORD style = 0;
    DWORD exStyle = 0;
    switch (control.kind) {
    case ControlKind::GroupBox:
        windowClass = L"BUTTON";
        style = kGroupStyle;
        break;
    case ControlKind::Label: style = kLabelStyle; break;
    case ControlKind::StatusLabel: style = kStatusStyle; break;
    case ControlKind::EditBox:
        windowClass = L"EDIT";
        style = kEditStyle;
        exStyle = WS_EX_CLIENTEDGE;
        break;
    case ControlKind::Button:
        windowClass = L"BUTTON";
        style = kButtonStyle;
        break;
    case ControlKind::Timer:
    case ControlKind::SerialPort: return nullptr; // no face
    }
    const ControlRect place = ScaleForDpi(PlaceInWindow(control), static_cast<int>(dpi_));
    const std::wstring caption = FromUtf8(control.text);
    // An edit box lays its text out as it is created, in the system font (under Wine a bold
    // Chinese face, whose glyphs it then reads for nothing); it gets its text once it has the
    // program's font, so that the text is laid out once, in that font.
    const bool textAfterFont = control.kind == ControlKind::EditBox;
    HWND child = CreateWindowExW(
        exStyle, windowClass, textAfterFont ? L"" : caption.c_str(), WS_CHILD | WS_VISIBLE | style,
        place.left, place.top, place.width, place.height, hwnd_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(control.name))), instance_, nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    if (textAfterFont)
        SetWindowTextW(child, caption.c_str());
    return child;
}

HWND* MainWindow::Slot(std::string_view name) {
    if (name == "分组框3")
        return &分组框3;
    if (name == "标签2")
        return &标签2;
    if (name == "编辑框_端口号")
        return &编辑框_端口号;
    if (name == "标签3")
        return &标签3;
    if (name == "编辑框_波特率")
        return &编辑框_波特率;
    if (name == "按钮1")
        return &按钮1;
    if (name == "按钮2")
        return &按钮2;
    if (name == "分组框2")
        return &分组框2;
    if (name == "编辑框1")
        return &编辑框1;
    if (name == "分组框1")
        return &分组框1;
    if (name == "标签1")
        return &标签1;
    if (name == "标签4")
        return &标签4;
    if (name == "标签6")
        return &标签6;
    if (name == "标签5")
        return &标签5;
    return nullptr; // 时钟1 and 端口1 have no face
}

void MainWindow::CreateControls() {
    // Siblings stay in the table's order, which is the order they were created in: the
    // dialog manager tabs through them in it, and screen readers name an edit box after the
    // caption just before it (端口号, 波特率, and the group box 音乐 for the melody).
    for (const WindowControl& control : kWindowLayout) {
        if (HWND* slot = Slot(control.name))
            *slot = MakeControl(control);
    }
    // A screen reader asks the port box and 连接 how things stand (accDescription).
    for (HWND described : {编辑框_端口号, 按钮1})
        DescribeOnRequest(described, &MainWindow::DescribeForReader);
    program_.ShowMelodyDescription();
    program_.ShowLinkHealth();
}

std::wstring MainWindow::DescribeForReader(HWND control) {
    const auto* self = reinterpret_cast<const MainWindow*>(
        GetWindowLongPtrW(GetAncestor(control, GA_ROOT), GWLP_USERDATA));
    return self != nullptr ? self->DescriptionNow() : std::wstring();
}

std::wstring MainWindow::DescriptionNow() const {
    const std::wstring sentence = FromUtf8(program_.HealthSentence());
    auto shown = [](HWND label) {
        std::wstring text(static_cast<size_t>(GetWindowTextLengthW(label)) + 1, L'\0');
        text.resize(
            static_cast<size_t>(GetWindowTextW(label, text.data(), static_cast<int>(text.size()))));
        return text;
    };
    // Until the board has reported, the labels show the design's "请连接设备", which the
    // sentence already says better.
    const std::wstring time = shown(标签4);
    if (time == FromUtf8(ControlNamed("标签4").text))
        return sentence;
    return sentence + L"。" + FromUtf8(kTimeLabelDescription) + L" " + time + L"，" +
           FromUtf8(kTemperatureLabelDescription) + L" " + shown(标签5);
}

void MainWindow::CreatePortTip() {
    // A popup owned by the window, hidden until the pointer rests on the port box; the
    // window itself looks the same. Its text is asked for each time it opens, so a USB
    // adapter plugged in a moment ago is listed.
    portTip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance_, nullptr);
    if (!portTip_)
        return;
    for (HWND box : {编辑框_端口号, 编辑框1})
        AddTipTo(box);
    // With a width the tip breaks its text at line ends: one port, or one entry, a line.
    SendMessageW(portTip_, TTM_SETMAXTIPWIDTH, 0, 600);
}

void MainWindow::AddStatusLabelTips() {
    // The status labels say how the link is doing when the pointer rests on them. A static
    // control lets the pointer through to the window unless it asks for notifications.
    if (!portTip_)
        return;
    for (HWND label : {标签4, 标签5}) {
        SetWindowLongPtrW(label, GWL_STYLE, GetWindowLongPtrW(label, GWL_STYLE) | SS_NOTIFY);
        AddTipTo(label);
    }
}

void MainWindow::AddTipTo(HWND control) {
    // The text is asked for (TTN_GETDISPINFOW) each time the tip opens over the control.
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_SUBCLASS | TTF_IDISHWND;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(portTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void MainWindow::ShowLinkHealth(bool dimmed, std::string_view /*sentence*/) {
    // The tips ask the program for the sentence when they open, and so do screen readers
    // (DescriptionNow); these tell a reader that what the port box and 连接 say changed, so
    // that it reads the one with the focus again (a press of 连接 is answered).
    for (HWND described : {编辑框_端口号, 按钮1})
        if (described != nullptr)
            NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, described, OBJID_CLIENT, CHILDID_SELF);
    if (dimmed == healthDimmed_)
        return;
    healthDimmed_ = dimmed;
    for (HWND label : {标签4, 标签5})
        InvalidateRect(label, nullptr, TRUE);
}

COLORREF MainWindow::StatusTextColour(HWND control) const {
    // Greyed in the system's disabled-text colour while the link is failed, lost or silent;
    // the frame (WS_BORDER) is the window's own and stays black.
    if (healthDimmed_ && (control == 标签4 || control == 标签5))
        return GetSysColor(COLOR_GRAYTEXT);
    return RGB(0, 0, 0);
}

SIZE MainWindow::OuterSize() const {
    const int dpi = static_cast<int>(dpi_);
    return {ScaleForDpi(kWindowOuterWidth, dpi), ScaleForDpi(kWindowOuterHeight, dpi)};
}

void MainWindow::ShowCentred() {
    // Moving the window to the primary screen may change its scale (WM_DPICHANGED), and
    // with it its size: centred again at the scale it has there.
    for (int pass = 0; pass < 2; ++pass) {
        const UINT before = dpi_;
        const SIZE outer = OuterSize();
        const int left = (GetSystemMetrics(SM_CXSCREEN) - outer.cx) / 2;
        const int top = (GetSystemMetrics(SM_CYSCREEN) - outer.cy) / 2;
        SetWindowPos(hwnd_, nullptr, left, top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
        if (dpi_ == before)
            break;
    }
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
}

void MainWindow::ApplyDpi(UINT dpi) {
    if (dpi == dpi_ || dpi == 0)
        return;
    HFONT font = CreateDesignFont(dpi);
    if (!font)
        return;
    dpi_ = dpi;
    for (const WindowControl& control : kWindowLayout) {
        HWND* slot = Slot(control.name);
        if (!slot || !*slot)
            continue;
        const ControlRect place = ScaleForDpi(PlaceInWindow(control), static_cast<int>(dpi));
        SetWindowPos(*slot, nullptr, place.left, place.top, place.width, place.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(*slot, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    // The controls draw with the new font from now on; the old one can go.
    if (font_)
        DeleteObject(font_);
    font_ = font;
}

int MainWindow::Run() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && hwnd_ &&
            (msg.hwnd == hwnd_ || IsChild(hwnd_, msg.hwnd))) {
            MoveFocus(GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
            continue;
        }
        // The dialog manager gives Esc (and the arrow keys between buttons) their meaning.
        if (hwnd_ && IsDialogMessageW(hwnd_, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

void MainWindow::MoveFocus(int step) {
    // Tab and Shift+Tab go round the table's tab order, whatever order the controls were made
    // in (which keeps each caption before its box for screen readers).
    const HWND focus = GetFocus();
    const int count = static_cast<int>(kTabOrder.size());
    int at = -1;
    for (int i = 0; i < count; ++i) {
        if (*Slot(kTabOrder[static_cast<std::size_t>(i)]) == focus)
            at = i;
    }
    const int next = at < 0 ? 0 : ((at + step) % count + count) % count;
    const HWND target = *Slot(kTabOrder[static_cast<std::size_t>(next)]);
    SetFocus(target);
    // As the dialog manager does: an edit box tabbed into shows its whole text selected.
    wchar_t kind[8] = {};
    if (GetClassNameW(target, kind, 8) > 0 && lstrcmpiW(kind, L"Edit") == 0)
        SendMessageW(target, EM_SETSEL, 0, -1);
}

void MainWindow::Shutdown() {
    if (时钟1 != 0 && hwnd_)
        KillTimer(hwnd_, kTimerId);
    时钟1 = 0;
    if (hwnd_)
        KillTimer(hwnd_, kSliceTimerId);
    program_.Shutdown();
}

Text MainWindow::ReadEditBox(EditBox box) {
    HWND edit = box == EditBox::Port   ? 编辑框_端口号
                : box == EditBox::Baud ? 编辑框_波特率
                                       : 编辑框1;
    const int length = GetWindowTextLengthW(edit);
    if (length <= 0)
        return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(edit, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return ToCp936(text);
}

void MainWindow::SetLabelCaption(Label label, std::string_view caption) {
    // Kept until the handler returns (ShowCaptions): every byte of a slice may set a new
    // caption, and each SetWindowText is a round trip to the window system (under Wine, to
    // wineserver). Nothing outside the handler can read the label before it returns, and
    // the caption is drawn at the next repaint either way.
    (label == Label::Time ? pendingTime_ : pendingTemperature_) = FromCp936(caption);
}

void MainWindow::SetEditBoxDescription(EditBox box, std::string_view description) {
    // Only the melody box describes itself; the port box's tip lists the ports instead.
    if (box == EditBox::Melody)
        melodyTipText_ = FromCp936(description);
}

void MainWindow::ShowCaptions() {
    if (pendingTime_) {
        ShowStatus(标签4, *pendingTime_);
        pendingTime_.reset();
    }
    if (pendingTemperature_) {
        ShowStatus(标签5, *pendingTemperature_);
        pendingTemperature_.reset();
    }
}

void MainWindow::ShowStatus(HWND label, const std::wstring& text) {
    SetWindowTextW(label, text.c_str());
    // A screen reader follows a status label through its name changes. Not every system's
    // static control raises one when its text is set (Wine's does not), so the window says
    // so itself; a reader that hears it twice reads the same name.
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, label, OBJID_WINDOW, CHILDID_SELF);
}

void MainWindow::OnCommand(int id, int code) {
    switch (id) {
    case IDCANCEL: // Esc
        PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        break;
    case kConnectId:
        if (code == BN_CLICKED)
            program_.ConnectDevice();
        break;
    case kTestMelodyId:
        if (code == BN_CLICKED)
            program_.TestMelody();
        break;
    case kMelodyId:
        if (code == EN_CHANGE)
            program_.ShowMelodyDescription();
        break;
    case kHelpItemId: OpenWebPage(); break;
    case kAboutItemId: ShowAbout(); break;
    default: break; // Enter (IDOK) and F1 do nothing
    }
}

LRESULT CALLBACK MainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (!self)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->HandleMessage(message, wParam, lParam);
}

void MainWindow::OnTimer(UINT_PTR id) {
    if (id == kTimerId) {
        // The tooltips are made on the first tick, once the window is up: nobody can rest
        // the pointer on a control sooner, and the window shows that much earlier.
        if (!tipsMade_) {
            tipsMade_ = true;
            CreatePortTip();
            AddStatusLabelTips();
        }
        program_.CheckHourlyChime();
    } else if (id == kSliceTimerId) {
        KillTimer(hwnd_, kSliceTimerId);
        program_.DeliverPending();
    }
    ShowCaptions();
}

bool MainWindow::OnTipOpening(NMHDR* header) {
    if (header->hwndFrom != portTip_ || header->code != TTN_GETDISPINFOW)
        return false;
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
    const HWND tool = reinterpret_cast<HWND>(header->idFrom);
    if (tool == 编辑框1) {
        info->lpszText = melodyTipText_.data();
        return true;
    }
    // How the link is as of now, and (over the port box) which ports are there now. The
    // text stays put until the next time, as the tip reads it after this returns.
    const bool label = tool == 标签4 || tool == 标签5;
    tipText_ = FromUtf8(label ? program_.HealthSentence() : program_.PortBoxTip());
    info->lpszText = tipText_.data();
    return true;
}

LRESULT MainWindow::ColourOf(UINT message, HDC dc, HWND control) const {
    if (message == WM_CTLCOLOREDIT) {
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    // Labels and box captions: black (the status labels greyed when the link is not
    // well), drawn transparently on the button face.
    SetTextColor(dc, StatusTextColour(control));
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

void MainWindow::OnDpiChanged(UINT dpi, const RECT& suggested) {
    // Moved to a screen of another scale (or the scale was changed): the controls and the
    // font at the new scale, and the frame where and as large as Windows suggests.
    ApplyDpi(dpi);
    SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER: OnTimer(wParam); return 0;
    case kWakeMessage:
        program_.DeliverPending();
        ShowCaptions();
        return 0;
    case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_NOTIFY:
        if (OnTipOpening(reinterpret_cast<NMHDR*>(lParam)))
            return 0;
        break;
    case WM_ACTIVATE:
        // The window gives the focus to the port box whenever it becomes active.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
            SetFocus(编辑框_端口号);
            return 0;
        }
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        return ColourOf(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_DPICHANGED:
        OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_ENDSESSION:
        // The session is ending and the process may be ended once this returns: close as
        // the close box does, so that the port is given back now.
        if (wParam)
            DestroyWindow(hwnd_);
        return 0;
    case WM_DESTROY:
        Shutdown();
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY: {
        HWND gone = hwnd_;
        hwnd_ = nullptr;
        SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
        return DefWindowProcW(gone, message, wParam, lParam);
    }
    default: break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

} // namespace horavox
