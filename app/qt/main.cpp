#include "AppId.h"
#include "Commands.h"
#include "Cp936.h"
#include "MainWindow.h"
#include "ProgramState.h"
#include "Version.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Horavox"));
    QApplication::setApplicationVersion(QStringLiteral(HORAVOX_VERSION_STRING));
    QApplication::setDesktopFileName(QStringLiteral(HORAVOX_APP_ID));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/horavox/horavox.png")));

    // The program keeps no files; starting in its own folder means a later change that
    // opens a file beside the program finds it, whichever folder it was started from.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    if (!horavox::Cp936Codec().IsValid())
        std::fprintf(stderr, "horavox: this Qt has no GBK converter; the port, baud and "
                             "melody boxes will read as empty and the labels stay blank\n");
    horavox::ApplyDesignFont(app);

    horavox::ProgramState state;
    horavox::MainWindow window(state); // created hidden, timer already running
    window.OnCreated();
    window.ShowCentred();
    QApplication::exec();
    return 0;
}
