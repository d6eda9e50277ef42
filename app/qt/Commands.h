#pragma once

#include <QString>

class QApplication;
class QWidget;

namespace horavox {

// Hands a document, program or URL to the desktop's opener; the result is not looked at.
void OpenWithShell(const QString& target);
// Menu 帮助: the project's web page.
void OpenWebPage();
// Menu 关于: no owner, no icon, one OK button, modal for the whole program. Its own event
// loop keeps the timer and the serial link running while it is open.
void ShowAbout();

// Qt's own texts (the edit boxes' context menus, standard buttons) in Chinese, as the
// window's, when Qt's translations are installed.
void ApplyChineseQtTexts(QApplication& app);

// SIGTERM, SIGHUP and SIGINT (a session ending, a terminal closing, Ctrl+C) close `window`
// as its close box does: the link closes, its lock file goes, and the program exits with 0.
void CloseOnTerminationSignals(QWidget& window);

// The window's pixel layout assumes a 12-pixel UI font: the platform's default family at
// that size.
void ApplyDesignFont(QApplication& app);

} // namespace horavox
