#pragma once

#include "text/Text.h"

#include <string_view>

namespace horavox {

// The window as the rest of the program sees it: three edit boxes to read (and describe)
// and two labels to set, all in code page 936 bytes. Each front-end implements it over its own
// controls, so the handlers exist once and never see a toolkit.
class Controls {
public:
    enum class EditBox { Port, Baud, Melody };
    enum class Label { Time, Temperature };

    // The box's current text, as the user left it; an empty box gives the empty text.
    virtual Text ReadEditBox(EditBox box) = 0;
    // The caption holds at once and is drawn at the window's next repaint.
    virtual void SetLabelCaption(Label label, std::string_view caption) = 0;
    // The box's tooltip and what a screen reader says of it after its name. A window with
    // neither may leave it alone.
    virtual void SetEditBoxDescription(EditBox /*box*/, std::string_view /*description*/) {}
    // The link's health changed (told once a change, never once a tick). `dimmed`: the two
    // status labels draw their captions in the system's disabled-text colour (failed, lost
    // or silent), else in the usual one. `sentence` says it as of the change, in UTF-8, not
    // code page 936 (our words and the system's names, never what the user typed). A window
    // that shows the sentence later (a tooltip, a screen reader asking) takes it fresh from
    // Program::HealthSentence, whose "N 秒前" counts to that moment. Captions are left as
    // they are.
    virtual void ShowLinkHealth(bool /*dimmed*/, std::string_view /*sentence*/) {}

protected:
    ~Controls() = default;
};

} // namespace horavox
