// The same-job floor window of the Linux figures (see CompanionWindow.h), in the design's
// font size as the program sets it.

#include "CompanionWindow.h"
#include "program/WindowLayout.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(horavox::kDesignFontPixels);
    QApplication::setFont(font);
    horavox::bench::CompanionWindow window;
    window.show();
    return QApplication::exec();
}
