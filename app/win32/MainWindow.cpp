#include "MainWindow.h"

#include "AppInfo.h"
#include "Commands.h"
#include "Cp936.h"
#include "DesignFont.h"
#include "PortList.h"

#include <commctrl.h>

namespace horavox {

namespace {

constexpr const wchar_t* kWindowClass = L"HoravoxMainWindow";

// A control's place: left, top, width, height as in the window's design.
RECT Place(int left, int top, int width, int height) {
    return RECT{left, top, width, height};
}

// Group boxes do not hold their controls in Win32; a control of a box sits at the box's
// origin plus its offset, as a child of the window, so that its clicks reach the window.
RECT InBox(RECT box, RECT place) {
    return RECT{box.left + place.left, box.top + place.top, place.right, place.bottom};
}

constexpr DWORD kLabelStyle = SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX;
constexpr DWORD kStatusStyle = SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX | WS_BORDER;
constexpr DWORD kEditStyle = ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP;
constexpr DWORD kButtonStyle = BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | BS_MULTILINE | WS_TABSTOP;
constexpr DWORD kGroupStyle = BS_GROUPBOX | BS_LEFT;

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
                            kOuterWidth, kOuterHeight, nullptr, bar, instance, this);
    if (!hwnd_) {
        DestroyMenu(bar);
        return false;
    }
    font_ = CreateDesignFont();
    CreateControls();
    // The timer ticks from now on; its ticks wait in the queue until the loop runs.
    时钟1 = SetTimer(hwnd_, kTimerId, kTickMs, nullptr);
    return true;
}

HMENU MainWindow::CreateMenuBar() {
    // No separators, check marks, shortcuts or accelerators.
    HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING, kHelpItemId, L"帮助");
    AppendMenuW(popup, MF_STRING, kAboutItemId, L"关于");
    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), L"菜单");
    return bar;
}

HWND MainWindow::MakeChild(const wchar_t* windowClass, const char* text, DWORD style, DWORD exStyle,
                           RECT place, int id) {
    const std::wstring caption = FromUtf8(text);
    HWND child =
        CreateWindowExW(exStyle, windowClass, caption.c_str(), WS_CHILD | WS_VISIBLE | style,
                        place.left, place.top, place.right, place.bottom, hwnd_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return child;
}

void MainWindow::CreateControls() {
    // Created in tab order (the dialog manager tabs through siblings in creation order):
    // 编辑框_端口号, 编辑框_波特率, 按钮1, 按钮2, 编辑框1.
    const RECT config = Place(8, 8, 360, 88);
    const RECT music = Place(8, 104, 360, 48);
    const RECT status = Place(8, 160, 360, 80);

    分组框3 = MakeChild(L"BUTTON", "配置", kGroupStyle, 0, config, -1);
    标签2 =
        MakeChild(L"STATIC", "端口号:", kLabelStyle, 0, InBox(config, Place(16, 16, 48, 24)), -1);
    编辑框_端口号 = MakeChild(L"EDIT", "19", kEditStyle, WS_EX_CLIENTEDGE,
                              InBox(config, Place(58, 16, 72, 24)), kPortId);
    标签3 = MakeChild(L"STATIC", "波特率:", kLabelStyle, 0, Place(24, 56, 48, 24), -1);
    编辑框_波特率 =
        MakeChild(L"EDIT", "9600", kEditStyle, WS_EX_CLIENTEDGE, Place(66, 56, 72, 24), kBaudId);
    按钮1 = MakeChild(L"BUTTON", "连接", kButtonStyle, 0, InBox(config, Place(224, 16, 72, 24)),
                      kConnectId);
    按钮2 =
        MakeChild(L"BUTTON", "测试音乐", kButtonStyle, 0, Place(232, 56, 72, 24), kTestMelodyId);
    分组框2 = MakeChild(L"BUTTON", "音乐", kGroupStyle, 0, music, -1);
    编辑框1 = MakeChild(L"EDIT", kDesignMelody, kEditStyle, WS_EX_CLIENTEDGE,
                        InBox(music, Place(8, 16, 344, 24)), kMelodyId);
    分组框1 = MakeChild(L"BUTTON", "状态显示", kGroupStyle, 0, status, -1);
    标签1 =
        MakeChild(L"STATIC", "当前时间", kLabelStyle, 0, InBox(status, Place(16, 16, 56, 24)), -1);
    标签4 = MakeChild(L"STATIC", "请连接设备", kStatusStyle, 0,
                      InBox(status, Place(72, 16, 128, 24)), -1);
    标签6 = MakeChild(L"STATIC", "当前温度", kLabelStyle, 0, Place(24, 208, 56, 24), -1);
    标签5 = MakeChild(L"STATIC", "请连接设备", kStatusStyle, 0, Place(80, 208, 128, 24), -1);

    // The boxes go to the bottom of the stacking order, so that they never paint over the
    // controls that lie inside them; no box takes the focus, so the tab order stays.
    for (HWND box : {分组框3, 分组框2, 分组框1})
        SetWindowPos(box, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    CreatePortTip();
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
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_SUBCLASS | TTF_IDISHWND;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(编辑框_端口号);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(portTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // With a width the tip breaks its text at line ends: one port a line.
    SendMessageW(portTip_, TTM_SETMAXTIPWIDTH, 0, 600);
}

void MainWindow::ShowCentred() {
    const int left = (GetSystemMetrics(SM_CXSCREEN) - kOuterWidth) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - kOuterHeight) / 2;
    SetWindowPos(hwnd_, nullptr, left, top, kOuterWidth, kOuterHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
}

int MainWindow::Run() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // The dialog manager gives Tab, Shift+Tab and Esc their meaning in the window.
        if (hwnd_ && IsDialogMessageW(hwnd_, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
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

void MainWindow::ShowCaptions() {
    if (pendingTime_) {
        SetWindowTextW(标签4, pendingTime_->c_str());
        pendingTime_.reset();
    }
    if (pendingTemperature_) {
        SetWindowTextW(标签5, pendingTemperature_->c_str());
        pendingTemperature_.reset();
    }
}

void MainWindow::OnCommand(int id, int code) {
    switch (id) {
    case IDCANCEL: // Esc
        PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        break;
    case kConnectId:
        if (code == BN_CLICKED)
            ConnectDevice();
        break;
    case kTestMelodyId:
        if (code == BN_CLICKED)
            TestMelody();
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

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == kTimerId) {
            CheckHourlyChime();
        } else if (wParam == kSliceTimerId) {
            KillTimer(hwnd_, kSliceTimerId);
            program_.DeliverPending();
        }
        ShowCaptions();
        return 0;
    case kWakeMessage:
        program_.DeliverPending();
        ShowCaptions();
        return 0;
    case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->hwndFrom == portTip_ && header->code == TTN_GETDISPINFOW) {
            // The tip is opening: which ports are there now. The text stays put until the
            // next time, as the tip reads it after this returns.
            portTipText_ = FromUtf8(PresentPortsText(PresentPorts()));
            reinterpret_cast<NMTTDISPINFOW*>(lParam)->lpszText = portTipText_.data();
            return 0;
        }
        break;
    }
    case WM_ACTIVATE:
        // The window gives the focus to the port box whenever it becomes active.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
            SetFocus(编辑框_端口号);
            return 0;
        }
        break;
    case WM_CTLCOLORSTATIC: {
        // Labels and box captions: black, drawn transparently on the button face.
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CTLCOLOREDIT: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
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
