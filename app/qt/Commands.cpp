#include "Commands.h"

#include "program/AppInfo.h"
#include "program/WindowLayout.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTranslator>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace horavox {

void OpenWithShell(const QString& target) {
    (void)QDesktopServices::openUrl(QUrl::fromUserInput(target));
}

void OpenWebPage() {
    OpenWithShell(QString::fromStdString(WebPageAddress()));
}

void ShowAbout() {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kAboutTitle),
                    QString::fromStdString(AboutText()), QMessageBox::Ok, nullptr);
    box.setObjectName(QStringLiteral("关于"));
    // The button reads as Chinese Windows labels it, whether or not Qt's own translation of
    // its standard buttons is installed.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void ApplyChineseQtTexts(QApplication& app) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

namespace {

// Signal dispositions belong to the whole process, and a handler takes no argument: this
// one value, written once before the handlers are installed, is its only way to the
// window's event loop.
std::atomic<int>& SignalPipe() {
    static std::atomic<int> writeEnd{-1};
    return writeEnd;
}

extern "C" void OnTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(SignalPipe().load(std::memory_order_relaxed), &byte, 1);
    errno = saved;
}

} // namespace

void CloseOnTerminationSignals(QWidget& window) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        // The window still closes by its close box and Esc; a signal then ends the program
        // at once, and the system gives the port back without the lock file's removal.
        std::fprintf(stderr, "horavox: SIGTERM, SIGHUP and SIGINT will not close the window "
                             "first (pipe2: %s)\n",
                     std::strerror(errno));
        return;
    }
    SignalPipe().store(fds[1], std::memory_order_relaxed);
    // The handler only wakes the loop; the window closes there, as by its close box.
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [fd = fds[0], &window] {
        char bytes[16];
        while (::read(fd, bytes, sizeof bytes) > 0) {
        }
        window.close();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

void ApplyDesignFont(QApplication& app) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(kDesignFontPixels);
    app.setFont(font);
}

} // namespace horavox
