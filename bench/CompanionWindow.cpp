/*
 * A Qt window that rebuilds the program's window from the shared layout table and does the same
 * job plainly: 连接 opens a serial port, incoming status bytes fill seven digits shown as time and
 * temperature, and a precise timer plays the melody on the hour. The constructor makes the
 * controls by design name and looks them up again, and the slots rely on what it finds. Received
 * writes digits_, which Tick reads; Tick and 按钮2 both lead to PlayMelody.
 */
#include "CompanionWindow.h"

#include "program/AppInfo.h"
#include "program/WindowLayout.h"
#include "serial/PortPath.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QShortcut>
#include <QThread>
#include <QUrl>

#include <utility>

namespace horavox::bench {

CompanionWindow::CompanionWindow(std::string portDir) : portDir_(std::move(portDir)) {
    setWindowTitle(QString::fromStdString(WindowTitle()));
    QMenu* menu = menuBar()->addMenu(QString::fromUtf8(kMenuCaption));
    connect(menu->addAction(QString::fromUtf8(kHelpItemCaption)), &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromStdString(WebPageAddress()))); });
    connect(menu->addAction(QString::fromUtf8(kAboutItemCaption)), &QAction::triggered, this, [] {
        QMessageBox::about(nullptr, QString::fromUtf8(kAboutTitle),
                           QString::fromStdString(AboutText()));
    });

    auto* client = new QWidget(this);
    setCentralWidget(client);
    for (const WindowControl& c : kWindowLayout) {
        // A parent is found by its design name among controls already made, so the table must list
        // a group box before the controls inside it.
        QWidget* parent =
            c.parent ? client->findChild<QWidget*>(QString::fromUtf8(c.parent)) : client;
        const QString text = QString::fromUtf8(c.text ? c.text : "");
        QWidget* w = nullptr;
        switch (c.kind) {
        case ControlKind::GroupBox: w = new QGroupBox(text, parent); break;
        case ControlKind::Label: w = new QLabel(text, parent); break;
        case ControlKind::StatusLabel: {
            auto* label = new QLabel(text, parent);
            label->setFrameShape(QFrame::Box);
            label->setAlignment(Qt::AlignCenter);
            w = label;
            break;
        }
        case ControlKind::EditBox: w = new QLineEdit(text, parent); break;
        case ControlKind::Button: w = new QPushButton(text, parent); break;
        // Timers and serial ports have no face; the window keeps its own tick_ and port_ for them.
        case ControlKind::Timer:
        case ControlKind::SerialPort: continue;
        }
        w->setObjectName(QString::fromUtf8(c.name));
        w->setGeometry(c.place.left, c.place.top, c.place.width, c.place.height);
    }
    portBox_ = client->findChild<QLineEdit*>(QStringLiteral("编辑框_端口号"));
    baudBox_ = client->findChild<QLineEdit*>(QStringLiteral("编辑框_波特率"));
    melodyBox_ = client->findChild<QLineEdit*>(QStringLiteral("编辑框1"));
    time_ = client->findChild<QLabel*>(QStringLiteral("标签4"));
    temperature_ = client->findChild<QLabel*>(QStringLiteral("标签5"));
    connect(client->findChild<QPushButton*>(QStringLiteral("按钮1")), &QPushButton::clicked, this,
            [this] { Connect(); });
    connect(client->findChild<QPushButton*>(QStringLiteral("按钮2")), &QPushButton::clicked, this,
            [this] { PlayMelody(); });
    connect(&port_, &QSerialPort::readyRead, this, [this] { Received(); });
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
    portBox_->setFocus();
    setFixedSize(kWindowOuterWidth, kWindowOuterHeight);

    tick_.setTimerType(Qt::PreciseTimer);
    tick_.setInterval(kTickInterval);
    connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
    tick_.start();
}

// COMn is the device the program opens for it.
void CompanionWindow::Connect() {
    port_.close();
    // An empty or non-numeric box reads as 0 and is raised to 1, so COM1 is tried.
    const int number = std::max(1, portBox_->text().trimmed().toInt());
    port_.setPortName(QString::fromStdString(PortDevicePath(number, portDir_)));
    port_.setBaudRate(baudBox_->text().trimmed().toInt());
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    // Clearing on open drops bytes queued before the connection, so they are not shown.
    if (port_.open(QIODevice::ReadWrite))
        port_.clear();
}

void CompanionWindow::Received() {
    const QByteArray bytes = port_.readAll();
    for (const char b : bytes) {
        const int value = static_cast<unsigned char>(b);
        // The high nibble is the field and the low nibble the digit: 0x35 sets digits_[3] to 5,
        // and bytes with a field of 7 or more are ignored.
        if (value >> 4 < 7)
            digits_[static_cast<std::size_t>(value >> 4)] = value & 15;
        const auto& d = digits_;
        // Fields 3 to 6 are the time as HH:MM; fields 0 to 2 are the temperature as two digits and
        // a tenth.
        time_->setText(QStringLiteral("%1%2:%3%4").arg(d[3]).arg(d[4]).arg(d[5]).arg(d[6]));
        temperature_->setText(QStringLiteral("%1%2.%3℃").arg(d[0]).arg(d[1]).arg(d[2]));
    }
}

void CompanionWindow::Tick() {
    const int hour = 10 * digits_[3] + digits_[4];
    // Plays only at minute 00 between hours 6 and 20 inclusive; with digits 1,4,0,0 the hour is
    // 14, and lastChimeHour_ stops the later ticks of that minute from playing it again.
    if (digits_[5] != 0 || digits_[6] != 0 || hour < 6 || hour > 20 || hour == lastChimeHour_)
        return;
    lastChimeHour_ = hour;
    PlayMelody();
}

void CompanionWindow::PlayMelody() {
    const QByteArray melody = melodyBox_->text().toLatin1();
    auto send = [this](std::int32_t code) {
        const auto u = static_cast<std::uint32_t>(code);
        // Least significant byte first, so code 10 goes out as 0A 00 00 00.
        const char bytes[4] = {static_cast<char>(u & 0xff), static_cast<char>(u >> 8 & 0xff),
                               static_cast<char>(u >> 16 & 0xff), static_cast<char>(u >> 24)};
        // With no port open the notes are still paced, but nothing is written.
        if (port_.isOpen()) {
            port_.write(bytes, 4);
            port_.waitForBytesWritten(1000);
        }
    };
    // The text is read three characters at a time: an octave letter, a degree digit, and a third
    // character that is skipped.
    for (qsizetype at = 0; at < melody.size(); at += 3) {
        const char octave = melody[at];
        const int degree = at + 1 < melody.size() && melody[at + 1] >= '0' && melody[at + 1] <= '9'
                               ? melody[at + 1] - '0'
                               : 0;
        // L gives the degree, M adds 7 and H adds 14, so "M3" sends 10 and "H5" sends 19; any
        // other letter sends 1, and a missing digit counts as 0.
        send(octave == 'H' ? degree + 14 : octave == 'M' ? degree + 7 : octave == 'L' ? degree : 1);
        QThread::msleep(500);
    }
    // A final code 0 follows the last note.
    send(0);
}

} // namespace horavox::bench
