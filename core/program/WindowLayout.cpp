#include "program/WindowLayout.h"

namespace horavox {

const ControlSpec& ControlNamed(std::string_view name) {
    for (const ControlSpec& control : kWindowLayout) {
        if (name == control.name)
            return control;
    }
    return kWindowLayout.front();
}

ControlRect PlaceInWindow(const ControlSpec& control) {
    ControlRect place = control.place;
    if (control.parent != nullptr) {
        const ControlRect box = ControlNamed(control.parent).place;
        place.left += box.left;
        place.top += box.top;
    }
    return place;
}

} // namespace horavox
