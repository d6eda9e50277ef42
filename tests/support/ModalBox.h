#pragma once

// Working a modal message box from the test that opened it: the box runs its own event
// loop, so the test acts from timers while it is open.

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace horavox::testing {

// Triggers `opener`, which shows a modal message box and returns once it is closed; while
// the box is open, `whileOpen` is called with it every 20 ms, and it is what closes the box.
// Should it never do so, the box is rejected after `giveUp`: the test then fails on its
// checks instead of hanging.
inline void WhileModalBoxOpen(QAction& opener, const std::function<void(QMessageBox&)>& whileOpen,
                              std::chrono::milliseconds giveUp = std::chrono::seconds(20)) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&whileOpen] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            whileOpen(*box);
    });
    poll.start(20);
    QTimer expiry;
    expiry.setSingleShot(true);
    QObject::connect(&expiry, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->reject();
    });
    expiry.start(giveUp);
    opener.trigger();
    poll.stop();
}

} // namespace horavox::testing
