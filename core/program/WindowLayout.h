#pragma once

#include <array>
#include <chrono>
#include <string_view>

namespace horavox {

// The window as it is designed, for every front-end to build its controls from: one table,
// so that a control's place or caption is changed here and nowhere else.

enum class ControlKind {
    GroupBox,    // caption at the left, frames the controls that lie in it
    Label,       // caption: no frame, left-aligned, vertically centred, takes no focus
    StatusLabel, // time or temperature: one-pixel black frame, text centred both ways
    EditBox,     // sunken single line, scrolls horizontally, takes the focus
    Button,      // push button, never the default one
    Timer,       // no face: 时钟1
    SerialPort,  // no face: 端口1
};

struct ControlRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend constexpr bool operator==(const ControlRect&, const ControlRect&) = default;
};

struct WindowControl {
    const char* name; // the design name: C++ member and objectName
    ControlKind kind;
    const char* parent; // the group box it lies in, or nullptr for the window itself
    ControlRect place;  // relative to the parent's client area
    const char* text;   // design-time text in UTF-8, nullptr for controls without a face
};

// The outer frame, title bar and border included.
inline constexpr int kWindowOuterWidth = 380;
inline constexpr int kWindowOuterHeight = 293;
// The controls' text: 12 pixels (9 points) high on the design's screen.
inline constexpr int kDesignFontPixels = 12;
// The design's pixels are those of a 96 DPI screen (100 % scaling).
inline constexpr int kDesignDpi = 96;
// 时钟1 runs from the moment the window exists.
inline constexpr std::chrono::milliseconds kTickInterval{100};

inline constexpr const char* kDesignMelody =
    "L1,L2,L3,L4,L5,L6,L7,M1,M2,M3,M3,M5,M6,M7,H1,H2,H3,H4,H5,H6,H7,";

// In creation order: each caption just before the box it names (screen readers on Windows
// name a box after the static text created before it, and both toolkits stack later
// siblings on top), the window's own controls after the group box they overlap, and the
// focusable controls in the tab order below.
inline constexpr std::array<WindowControl, 16> kWindowLayout{{
    {"分组框3", ControlKind::GroupBox, nullptr, {8, 8, 360, 88}, "配置"},
    {"标签2", ControlKind::Label, "分组框3", {16, 16, 48, 24}, "端口号:"},
    {"编辑框_端口号", ControlKind::EditBox, "分组框3", {58, 16, 72, 24}, "19"},
    {"标签3", ControlKind::Label, nullptr, {24, 56, 48, 24}, "波特率:"},
    {"编辑框_波特率", ControlKind::EditBox, nullptr, {66, 56, 72, 24}, "9600"},
    {"按钮1", ControlKind::Button, "分组框3", {224, 16, 72, 24}, "连接"},
    {"按钮2", ControlKind::Button, nullptr, {232, 56, 72, 24}, "测试音乐"},
    {"时钟1", ControlKind::Timer, "分组框3", {184, 16, 32, 24}, nullptr},
    {"端口1", ControlKind::SerialPort, "分组框3", {320, 16, 24, 24}, nullptr},
    {"分组框2", ControlKind::GroupBox, nullptr, {8, 104, 360, 48}, "音乐"},
    {"编辑框1", ControlKind::EditBox, "分组框2", {8, 16, 344, 24}, kDesignMelody},
    {"分组框1", ControlKind::GroupBox, nullptr, {8, 160, 360, 80}, "状态显示"},
    {"标签1", ControlKind::Label, "分组框1", {16, 16, 56, 24}, "当前时间"},
    {"标签4", ControlKind::StatusLabel, "分组框1", {72, 16, 128, 24}, "请连接设备"},
    {"标签6", ControlKind::Label, nullptr, {24, 208, 56, 24}, "当前温度"},
    {"标签5", ControlKind::StatusLabel, nullptr, {80, 208, 128, 24}, "请连接设备"},
}};

// Tab and Shift+Tab cycle through these; the first one has the focus whenever the window is
// activated.
inline constexpr std::array<const char*, 5> kTabOrder{"编辑框_端口号", "编辑框_波特率", "按钮1",
                                                      "按钮2", "编辑框1"};

// The menu bar: one popup holding two items, no separators, shortcuts or accelerators.
inline constexpr const char* kMenuCaption = "菜单";
inline constexpr const char* kHelpItemCaption = "帮助";
inline constexpr const char* kAboutItemCaption = "关于";

// What screen readers say for the three boxes, after the captions beside them, and after
// the names of the two status labels.
inline constexpr const char* kPortBoxName = "端口号";
inline constexpr const char* kBaudBoxName = "波特率";
inline constexpr const char* kMelodyBoxName = "音乐";
inline constexpr const char* kTimeLabelDescription = "当前时间";
inline constexpr const char* kTemperatureLabelDescription = "当前温度";

// The control of that name; the table's first entry for a name that is not there.
const WindowControl& ControlNamed(std::string_view name);

// Where a control lies in the window's client area: its group box's place plus its own.
// (Win32 group boxes hold no children, so their controls are the window's.)
ControlRect PlaceInWindow(const WindowControl& control);

// A length of the design on a screen of `dpi` (rounded to the nearest pixel, halves away from
// zero); at 96 it is the length itself.
int ScaleForDpi(int length, int dpi);
// A place of the design on a screen of `dpi`: each edge scaled on its own, so that controls
// that meet or line up on the design's screen still do.
ControlRect ScaleForDpi(const ControlRect& place, int dpi);

} // namespace horavox
