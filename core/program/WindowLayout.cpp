/*
 * Finds controls in kWindowLayout by name and turns their design places into window pixels and
 * then screen pixels.
 */
#include "program/WindowLayout.h"

namespace horavox {

const WindowControl& ControlNamed(std::string_view name) {
    for (const WindowControl& control : kWindowLayout) {
        if (name == control.name)
            return control;
    }
    // An unknown name yields 分组框3, the first entry, so callers never get a dangling reference.
    return kWindowLayout.front();
}

ControlRect PlaceInWindow(const WindowControl& control) {
    ControlRect place = control.place;
    if (control.parent != nullptr) {
        // Only one level is added, for example 编辑框_端口号 at {58,16} inside 分组框3 at {8,8} lands at
        // {66,24}.
        const ControlRect box = ControlNamed(control.parent).place;
        place.left += box.left;
        place.top += box.top;
    }
    return place;
}

int ScaleForDpi(int length, int dpi) {
    const long long scaled = static_cast<long long>(length) * dpi;
    const long long half = kDesignDpi / 2;
    // Example at 120 DPI: length 2 gives 240, then (240+48)/96 = 3; -2 gives -3.
    return static_cast<int>(scaled >= 0 ? (scaled + half) / kDesignDpi
                                        : -((-scaled + half) / kDesignDpi));
}

ControlRect ScaleForDpi(const ControlRect& place, int dpi) {
    const int left = ScaleForDpi(place.left, dpi);
    const int top = ScaleForDpi(place.top, dpi);
    // Width comes from scaled edges, so one control's right edge matches the next control's scaled
    // left edge.
    const int right = ScaleForDpi(place.left + place.width, dpi);
    const int bottom = ScaleForDpi(place.top + place.height, dpi);
    return {left, top, right - left, bottom - top};
}

} // namespace horavox
