// The same-job floor window of the Linux figures (see CompanionWindow.h), in the design's
// font size as the program sets it.

#include "CompanionWindow.h"
#include "program/WindowLayout.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(horavox::kDesignFontPixels);
    QApplication::setFont(font);
    const char* portDir = std::getenv("HORAVOX_PORT_DIR"); // read once, as the program does
    horavox::bench::CompanionWindow window(portDir ? portDir : "");
    window.show();
    return QApplication::exec();
}
