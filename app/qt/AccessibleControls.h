#pragma once

#include <QString>

class QWidget;

namespace horavox {

// A window whose controls say how things stand as of the moment a screen reader asks, not as
// of the last time something changed: "最近数据 N 秒前" counts to the question.
class DescribedOnRequest {
public:
    // What `control` says of itself after its name and value, made now; a null QString for
    // a control with nothing of the window's to say (its own description then stands).
    virtual QString DescriptionNow(const QWidget& control) const = 0;

protected:
    ~DescribedOnRequest() = default;
};

// Puts the program's own accessible objects in front of Qt's (installing twice is harmless):
// - every QLineEdit: its text reads whole. Qt 6.4 reports zero-length text-attribute runs
//   for a QLineEdit, and Orca, which builds the spoken line from those runs, drops the last
//   character ("19" is heard as "1", "7" as nothing). Here one run covers the whole text.
// - the labels and push buttons of a DescribedOnRequest window: their description is the
//   window's DescriptionNow, asked at the moment the screen reader asks.
// - a message box without an icon is a dialog, not an alert: a screen reader would
//   otherwise announce the About box as a warning.
void InstallAccessibleControls();

// Tells a screen reader that `control`'s description is now `text`, so that it speaks it
// when `control` has the focus. Qt 6.4's own description-change event on AT-SPI carries the
// object instead of the text, which Orca cannot speak; this sends the event as AT-SPI
// defines it, on Qt's own connection to the accessibility bus. False when no screen reader
// is listening (accessibility off, no bus).
bool TellDescriptionChanged(QWidget& control, const QString& text);

} // namespace horavox
