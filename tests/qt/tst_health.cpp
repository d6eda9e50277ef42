#include "Commands.h"
#include "HolderProcess.h"
#include "LinkTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace horavox;
using namespace horavox::testing;
using namespace std::chrono_literals;

// The link's health as the user sees it in the Qt window: the status labels greyed with a
// tooltip and a description that say why, the port box's tooltip starting with the same
// sentence, and nothing else of the window changed.
class TstHealth : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void atStartNothingIsGreyed();
    void whatTheUserTriesTurnsTheLabelsGreyAndBack();

private:
    // The user types a port number and presses 连接.
    void Connect(const QString& port);
    // The label as drawn: whether its frame is black, the darkest pixel of its caption
    // (inside the frame) and whether any is drawn at all.
    struct Drawn {
        bool blackFrame = false;
        int darkest = 255;
        bool caption = false;
    };
    Drawn DrawnColours(QLabel* label) const;
    // What the tooltip says when the pointer rests on `control`.
    QString Tooltip(QWidget* control);
    // What a screen reader hears of `control` after its name and value, asked now.
    static QString Said(QWidget* control);
    // Checks what the two labels say and how they are drawn, that the port box's tooltip is
    // the sentence, then the ports present, what the port box and 连接 say to a screen
    // reader (the sentence, then `captionsSaid`: the time and temperature shown, once there
    // are any), and that the captions are as given.
    void CheckLabels(bool greyed, const QString& sentence, const QString& timeCaption,
                     const QString& captionsSaid = {});

    std::unique_ptr<TempPortDir> dir_;
    std::unique_ptr<ProgramState> state_;
    std::unique_ptr<MainWindow> window_;
    Moment now_;
    QColor grey_;
    // The ports present as the port box's tooltip lists them.
    QString ports_;
};

void TstHealth::initTestCase() {
    ApplyDesignFont(*qApp);
    dir_ = std::make_unique<TempPortDir>();
    grey_ = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    // The check below is worth something only if greyed text differs from black.
    QVERIFY(grey_ != QColor(Qt::black));
}

void TstHealth::init() {
    state_ = std::make_unique<ProgramState>();
    UsePortDir(*state_, *dir_);
    state_->pause = [](std::chrono::milliseconds) {};
    now_ = {std::chrono::steady_clock::time_point{} + 1000s, 14, 2, 11, std::nullopt};
    state_->now = [this] { return now_; };
    window_ = std::make_unique<MainWindow>(*state_);
    window_->ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TstHealth::cleanup() {
    window_.reset();
    state_.reset();
}

void TstHealth::Connect(const QString& port) {
    window_->编辑框_端口号->setText(port);
    QTest::mouseClick(window_->按钮1, Qt::LeftButton);
}

TstHealth::Drawn TstHealth::DrawnColours(QLabel* label) const {
    const QImage image = label->grab().toImage();
    Drawn drawn;
    const int w = image.width(), h = image.height();
    drawn.blackFrame = image.pixelColor(0, 0) == QColor(Qt::black) &&
                       image.pixelColor(w - 1, h / 2) == QColor(Qt::black) &&
                       image.pixelColor(w / 2, h - 1) == QColor(Qt::black);
    const QColor background = image.pixelColor(2, 2);
    for (int y = 2; y < h - 2; ++y) {
        for (int x = 2; x < w - 2; ++x) {
            const QColor c = image.pixelColor(x, y);
            drawn.darkest = std::min(drawn.darkest, c.lightness());
            drawn.caption = drawn.caption || c != background;
        }
    }
    return drawn;
}

QString TstHealth::Tooltip(QWidget* control) {
    // The pointer rests on the control.
    QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), control->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(control, &help);
    const QString text = QToolTip::text();
    QToolTip::hideText();
    return text;
}

QString TstHealth::Said(QWidget* control) {
    // What the accessibility bridge (AT-SPI) reads of it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    return accessible != nullptr ? accessible->text(QAccessible::Description)
                                 : QStringLiteral("(no accessible)");
}

void TstHealth::CheckLabels(bool greyed, const QString& sentence, const QString& timeCaption,
                            const QString& captionsSaid) {
    QCOMPARE(Tooltip(window_->编辑框_端口号), sentence + QLatin1Char('\n') + ports_);
    QCOMPARE(Said(window_->编辑框_端口号), sentence + captionsSaid);
    QCOMPARE(Said(window_->按钮1), sentence + captionsSaid);
    const QPair<QLabel*, QString> labels[] = {{window_->标签4, QStringLiteral("当前时间：")},
                                              {window_->标签5, QStringLiteral("当前温度：")}};
    for (const auto& [label, name] : labels) {
        QCOMPARE(Tooltip(label), sentence);
        QCOMPARE(Said(label), name + sentence);
        // Greyed, no pixel of the caption is darker than the disabled-text colour; in the
        // usual colour its strokes are (antialiasing keeps them from pure black).
        const Drawn drawn = DrawnColours(label);
        QVERIFY2(drawn.blackFrame, "the frame stays black");
        QVERIFY(drawn.caption);
        if (greyed)
            QVERIFY2(drawn.darkest >= grey_.lightness(),
                     qPrintable(QString::number(drawn.darkest)));
        else
            QVERIFY2(drawn.darkest < grey_.lightness() - 40,
                     qPrintable(QString::number(drawn.darkest)));
    }
    // What the window had stays: the captions, the button, the menu, and no box ever opens.
    QCOMPARE(window_->标签4->text(), timeCaption);
    QCOMPARE(window_->按钮1->text(), QStringLiteral("连接"));
    QCOMPARE(window_->按钮2->text(), QStringLiteral("测试音乐"));
    QCOMPARE(window_->菜单->actions().size(), 2);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY(!(qobject_cast<QMessageBox*>(top) && top->isVisible()));
}

void TstHealth::atStartNothingIsGreyed() {
    ports_ = QStringLiteral("no serial port found"); // the port folder is empty
    const QString sentence = QStringLiteral("尚未连接：填好端口号和波特率后请按“连接”");
    CheckLabels(false, sentence, QStringLiteral("请连接设备"));
}

void TstHealth::whatTheUserTriesTurnsTheLabelsGreyAndBack() {
    PtyBoard board(dir_->Path(), 19);
    const QString slave = QString::fromStdString(board.SlavePath());
    ports_ = QStringLiteral("19  ") + slave + QStringLiteral("  pseudo-terminal");

    // A number with no port behind it.
    Connect(QStringLiteral("7"));
    CheckLabels(true,
                QStringLiteral("COM7 无法打开：没有这个端口。现有端口：COM19（") + slave +
                    QStringLiteral("，pseudo-terminal）"),
                QStringLiteral("请连接设备"));

    // The port held by another program.
    {
        HolderProcess holder(board.SlavePath());
        QVERIFY(holder.Ready());
        Connect(QStringLiteral("19"));
        CheckLabels(true,
                    QStringLiteral("COM19 无法打开：端口正被其他程序使用（sleep，进程 %1）。"
                                   "请先关闭它，再按“连接”")
                        .arg(holder.Pid()),
                    QStringLiteral("请连接设备"));
    }

    // Let go, 连接 opens it; the first byte shows, in the usual colour.
    Connect(QStringLiteral("19"));
    CheckLabels(false, QStringLiteral("COM19 已连接（9600 波特），还没有收到数据"),
                QStringLiteral("请连接设备"));
    QVERIFY(board.Send(TimeBytes(9, 41)));
    QTRY_COMPARE_WITH_TIMEOUT(window_->标签4->text(), QStringLiteral("09:41"), 10000);
    CheckLabels(false, QStringLiteral("COM19 已连接（9600 波特），最近数据 0 秒前"),
                QStringLiteral("09:41"), QStringLiteral("。当前时间 09:41，当前温度 00.0℃"));
    // Nothing changes for 7 s; asked then, the age of the last byte is that of the question.
    now_.steady += 7s;
    CheckLabels(false, QStringLiteral("COM19 已连接（9600 波特），最近数据 7 秒前"),
                QStringLiteral("09:41"), QStringLiteral("。当前时间 09:41，当前温度 00.0℃"));

    // 90 s without a byte: the tick greys them.
    now_.steady += 83s;
    QTRY_COMPARE_WITH_TIMEOUT(window_->标签4->foregroundRole(), QPalette::Text, 5000);
    CheckLabels(true,
                QStringLiteral("COM19 已连接（9600 波特），但已 90 秒没有收到数据：开发板可能没有"
                               "开机，或波特率不对"),
                QStringLiteral("09:41"), QStringLiteral("。当前时间 09:41，当前温度 00.0℃"));
    QVERIFY(board.Send(TimeBytes(9, 43)));
    QTRY_COMPARE_WITH_TIMEOUT(window_->标签4->text(), QStringLiteral("09:43"), 10000);
    CheckLabels(false, QStringLiteral("COM19 已连接（9600 波特），最近数据 0 秒前"),
                QStringLiteral("09:43"), QStringLiteral("。当前时间 09:43，当前温度 00.0℃"));

    // The cable is pulled at 14:03:41.
    now_.steady += 1s;
    now_.minute = 3;
    now_.second = 41;
    board.HangUp();
    ports_ = QStringLiteral("no serial port found"); // the pty went with the cable
    QTRY_VERIFY_WITH_TIMEOUT(
        !window_->端口1->IsOpen() && Said(window_->标签4).contains(QStringLiteral("断开")), 10000);
    CheckLabels(true, QStringLiteral("COM19 于 14:03:41 断开：设备已拔出。插回后请按“连接”"),
                QStringLiteral("09:43"), QStringLiteral("。当前时间 09:43，当前温度 00.0℃"));
}

QTEST_MAIN(TstHealth)
#include "tst_health.moc"
