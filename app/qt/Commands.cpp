#include "Commands.h"

#include "program/AppInfo.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFont>
#include <QFontDatabase>
#include <QMessageBox>
#include <QUrl>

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
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void ApplyDesignFont(QApplication& app) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(12);
    app.setFont(font);
}

} // namespace horavox
