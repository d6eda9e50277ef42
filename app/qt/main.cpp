#include "AppId.h"
#include "Commands.h"
#include "Cp936.h"
#include "MainWindow.h"
#include "Version.h"
#include "program/ProgramState.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

int main(int /*argc*/, char* argv[]) {
    // The program reads no command line: Qt is shown only the program's name, so that its own
    // options (-style, -stylesheet, -platform, ...) cannot change the window either.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("Horavox"));
    QApplication::setApplicationVersion(QStringLiteral(HORAVOX_VERSION_STRING));
    QApplication::setDesktopFileName(QStringLiteral(HORAVOX_APP_ID));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/horavox/horavox.png")));

    // The program runs in its own folder, whichever folder it was started from. It opens no
    // file, so this only fixes where a relative path would point.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    if (!horavox::Cp936Codec().IsValid())
        std::fprintf(stderr,
                     "horavox: this system has no code page 936 converter; the port, baud and "
                     "melody boxes will read as empty and the labels stay blank\n");
    horavox::ApplyDesignFont(app);
    horavox::ApplyChineseQtTexts(app);

    horavox::ProgramState state;
    // Where COMn leads, read once: a folder of comN links (the virtual board, the tests, a
    // user's own numbering), or the system's devices.
    if (const char* portDir = std::getenv("HORAVOX_PORT_DIR"))
        state.ports.portDir = portDir;
    horavox::MainWindow window(state); // created hidden, timer already running
    horavox::CloseOnTerminationSignals(window);
    window.ShowCentred();
    QApplication::exec();
    return 0;
}
