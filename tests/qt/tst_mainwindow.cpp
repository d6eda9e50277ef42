/*
 * Qt Test cases that build a MainWindow over a fresh ProgramState before each test and check it
 * from outside. They cover the named child widgets' kinds, parents, geometry and captions, and the
 * fixed 380 x 293 frame and its centring. They also cover label frames, accessible names and
 * descriptions, the menu, keyboard focus and keys, the help URL, the about box, Qt's translated
 * texts and the melody box's running description. init creates state_ before window_ because the
 * window is built on that state, and cleanup destroys them in the opposite order. Tests reach
 * widgets through the window's public members or by object name, so the names in the data tables
 * must match the window's objectName values.
 */
#include "Commands.h"
#include "MainWindow.h"
#include "ModalBox.h"
#include "serial/SerialLink.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include <chrono>
#include <memory>
#include <utility>

using namespace horavox;
using horavox::testing::WhileModalBoxOpen;

namespace {
// The melody 编辑框1 holds when the window opens.
const char* const kMelodyAtStart =
    "L1,L2,L3,L4,L5,L6,L7,M1,M2,M3,M3,M5,M6,M7,H1,H2,H3,H4,H5,H6,H7,";
} // namespace

// Receives what the desktop's opener would have been given.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Each URL handed to open, in arrival order; the help test expects exactly one entry per
    // trigger.
    QList<QUrl> urls;
public slots:
    // Declared as a slot so QDesktopServices::setUrlHandler can reach it by the method name
    // "open".
    void open(const QUrl& url) { urls.append(url); }
};

// Qt Test fixture: init runs before and cleanup after every test slot, so each test starts from a
// new window in its opening state, and initTestCase runs once before all of them.
class TstMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void controls_data();
    void controls();
    void windowFrame();
    void centredOnScreen();
    void editBoxesShowTheirStart();
    void labelAppearance();
    void editBoxesReadWhole_data();
    void editBoxesReadWhole();
    void components();
    void menu();
    void f10OpensTheMenu();
    void tabOrderAndFocus();
    void escapeCloses_data();
    void escapeCloses();
    void enterAndF1DoNothing();
    void helpOpensTheWebPageEveryTime();
    void aboutBox();
    void qtOwnTextsAreChinese();
    void melodyBoxSaysWhatItPlays_data();
    void melodyBoxSaysWhatItPlays();
    void melodyDescriptionNamesEntriesThatAreNotNotes();

private:
    // Handed to MainWindow by reference, so it must outlive window_.
    std::unique_ptr<ProgramState> state_;
    std::unique_ptr<MainWindow> window_;
};

// Called once on the application object before any window is built, so every window created by
// init sees its effect and the geometry rows below measure against it.
void TstMainWindow::initTestCase() {
    ApplyDesignFont(*qApp);
}

void TstMainWindow::init() {
    state_ = std::make_unique<ProgramState>();
    // A pause that returns at once, so nothing the window runs through state_->pause waits real
    // time during a test.
    state_->pause = [](std::chrono::milliseconds) {};
    window_ = std::make_unique<MainWindow>(*state_);
}

void TstMainWindow::cleanup() {
    // The window goes first because it holds a reference into state_.
    window_.reset();
    state_.reset();
}

void TstMainWindow::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    // Each row is named after its control, so a failing row names the object it checks.
    auto row = [](const char* name, const char* kind, const char* parent, QRect r,
                  const char* text) {
        QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(kind)
                            << QString::fromUtf8(parent) << r << QString::fromUtf8(text);
    };
    // "client" is the area below the menu bar that the layout is measured from.
    row("分组框3", "QGroupBox", "client", {8, 8, 360, 88}, "配置");
    // Geometry is relative to the parent column: 标签2 at {16, 16} is inside 分组框3, not at the client
    // area's corner.
    row("标签2", "QLabel", "分组框3", {16, 16, 48, 24}, "端口号:");
    row("编辑框_端口号", "QLineEdit", "分组框3", {58, 16, 72, 24}, "19");
    row("按钮1", "QPushButton", "分组框3", {224, 16, 72, 24}, "连接");
    row("标签3", "QLabel", "client", {24, 56, 48, 24}, "波特率:");
    row("编辑框_波特率", "QLineEdit", "client", {66, 56, 72, 24}, "9600");
    row("按钮2", "QPushButton", "client", {232, 56, 72, 24}, "测试音乐");
    row("分组框2", "QGroupBox", "client", {8, 104, 360, 48}, "音乐");
    // The melody box opens with kMelodyAtStart, the same string enterAndF1DoNothing checks is left
    // unchanged.
    row("编辑框1", "QLineEdit", "分组框2", {8, 16, 344, 24}, kMelodyAtStart);
    row("分组框1", "QGroupBox", "client", {8, 160, 360, 80}, "状态显示");
    row("标签1", "QLabel", "分组框1", {16, 16, 56, 24}, "当前时间");
    row("标签4", "QLabel", "分组框1", {72, 16, 128, 24}, "请连接设备");
    row("标签6", "QLabel", "client", {24, 208, 56, 24}, "当前温度");
    row("标签5", "QLabel", "client", {80, 208, 128, 24}, "请连接设备");
}

void TstMainWindow::controls() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    // findChildren searches recursively, so a count of 1 proves the name is unique anywhere under
    // the window, not only among direct children.
    const auto found = window_->findChildren<QWidget*>(name);
    QCOMPARE(found.size(), 1);
    QWidget* w = found.front();
    // className gives the most derived class, so a subclass of QLineEdit or QLabel would fail its
    // row.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);
    QCOMPARE(w->parentWidget()->objectName(), parent);
    QCOMPARE(w->geometry(), geometry);
    QString shown;
    // QAbstractButton covers QPushButton, and group boxes show a title rather than text; a widget
    // of none of these kinds leaves shown empty and fails unless its row's text is empty.
    if (auto* label = qobject_cast<QLabel*>(w))
        shown = label->text();
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        shown = edit->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        shown = button->text();
    else if (auto* box = qobject_cast<QGroupBox*>(w))
        shown = box->title();
    QCOMPARE(shown, text);
    // A matching object name alone could come from any widget called "client", so rows under the
    // client area also check that the parent is the central widget itself.
    if (parent == QLatin1String("client"))
        QCOMPARE(w->parentWidget(), window_->centralWidget());
}

void TstMainWindow::windowFrame() {
    QCOMPARE(window_->windowTitle(), QStringLiteral("Horavox 上位机助手 V1.6"));
    const Qt::WindowFlags flags = window_->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    // No maximize button; together with equal minimum and maximum sizes below, this keeps the
    // window at one size.
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowStaysOnTopHint));
    window_->ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // The outer frame is 380 x 293, whatever frame the platform draws (none on a
    // bare X server, a two-pixel one on the offscreen platform).
    QCOMPARE(window_->frameGeometry().size(), QSize(380, 293));
    // The window's own size without the frame, used as both expected bounds.
    const QSize client = window_->size();
    QCOMPARE(window_->minimumSize(), client);
    QCOMPARE(window_->maximumSize(), client);
    // A larger resize is clamped back by the fixed minimum and maximum.
    window_->resize(600, 500);
    QCOMPARE(window_->size(), client);
    window_->showMaximized();
    // QTRY_VERIFY keeps retrying up to its timeout, since a maximize request may be handled
    // asynchronously before the window settles back.
    QTRY_VERIFY(!window_->isMaximized());
    QCOMPARE(window_->frameGeometry().size(), QSize(380, 293));
    // The bottom-most control still lies inside the client area below the menu bar.
    QVERIFY(window_->centralWidget()->height() >= 240);
}

void TstMainWindow::centredOnScreen() {
    window_->ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Worked example: on a 1920 x 1080 screen at the origin the frame's top left is ((1920 - 380)
    // / 2, (1080 - 293) / 2) = (770, 393), integer division dropping the half pixel.
    QCOMPARE(window_->frameGeometry().topLeft(), QPoint(screen.x() + (screen.width() - 380) / 2,
                                                        screen.y() + (screen.height() - 293) / 2));
}

void TstMainWindow::editBoxesShowTheirStart() {
    // Each box opens with its cursor at 0, so the start of a long text is what shows.
    for (QLineEdit* edit : {window_->编辑框_端口号, window_->编辑框_波特率, window_->编辑框1}) {
        QCOMPARE(edit->cursorPosition(), 0);
        // 32767 is QLineEdit's default maxLength, so none of the boxes narrows what can be typed.
        QCOMPARE(edit->maxLength(), 32767);
        QVERIFY(!edit->isReadOnly());
    }
    // A melody of any length can be typed; the box scrolls rather than refusing it.
    const QString longMelody = QString::fromLatin1(kMelodyAtStart).repeated(40);
    window_->编辑框1->setText(longMelody);
    QCOMPARE(window_->编辑框1->text(), longMelody);
}

void TstMainWindow::labelAppearance() {
    for (QLabel* framed : {window_->标签4, window_->标签5}) {
        // The two value labels are drawn in a one-pixel box with their text centred.
        QCOMPARE(framed->frameShape(), QFrame::Box);
        QCOMPARE(framed->lineWidth(), 1);
        QCOMPARE(framed->alignment(), Qt::AlignCenter);
    }
    for (QLabel* plain : {window_->标签1, window_->标签2, window_->标签3, window_->标签6}) {
        QCOMPARE(plain->frameShape(), QFrame::NoFrame);
        QCOMPARE(plain->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
        // The plain captions take no focus, so Tab skips them, as tabOrderAndFocus expects.
        QCOMPARE(plain->focusPolicy(), Qt::NoFocus);
    }
    // What a screen reader announces for the boxes and the two live values.
    QCOMPARE(window_->编辑框_端口号->accessibleName(), QStringLiteral("端口号"));
    QCOMPARE(window_->编辑框_波特率->accessibleName(), QStringLiteral("波特率"));
    QCOMPARE(window_->编辑框1->accessibleName(), QStringLiteral("音乐"));
    // While no device is connected, the two value labels prefix the shared hint with their field's
    // name; the port box and the connect button carry the hint alone.
    const std::pair<QWidget*, QString> said[] = {
        {window_->标签4, QStringLiteral("当前时间：尚未连接：填好端口号和波特率后请按“连接”")},
        {window_->标签5, QStringLiteral("当前温度：尚未连接：填好端口号和波特率后请按“连接”")},
        {window_->编辑框_端口号, QStringLiteral("尚未连接：填好端口号和波特率后请按“连接”")},
        {window_->按钮1, QStringLiteral("尚未连接：填好端口号和波特率后请按“连接”")}};
    for (const auto& [control, description] : said) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Description), description);
    }
    // Besides its description, the connect button must still present as a pressable button named
    // by its caption.
    QAccessibleInterface* connect = QAccessible::queryAccessibleInterface(window_->按钮1);
    QCOMPARE(connect->role(), QAccessible::Button);
    QCOMPARE(connect->text(QAccessible::Name), QStringLiteral("连接"));
    QVERIFY(connect->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
    // The other controls keep what they say of themselves.
    QCOMPARE(QAccessible::queryAccessibleInterface(window_->编辑框_波特率)
                 ->text(QAccessible::Description),
             QString());
    // Neither button is default or auto-default, which is why Return in enterAndF1DoNothing clicks
    // neither.
    for (QPushButton* button : {window_->按钮1, window_->按钮2}) {
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }
}

// What a screen reader reads of each box's value: the value, and one run of text
// attributes that covers all of it (a screen reader that builds the line from the runs
// otherwise loses characters: "19" heard as "1", "7" as nothing).
void TstMainWindow::editBoxesReadWhole_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("value");
    QTest::newRow("port 19") << QStringLiteral("编辑框_端口号") << QStringLiteral("19");
    QTest::newRow("port 7") << QStringLiteral("编辑框_端口号") << QStringLiteral("7");
    // A null QString empties the box; characterCount is then 0 and the attribute loop runs no
    // times.
    QTest::newRow("empty port") << QStringLiteral("编辑框_端口号") << QString();
    QTest::newRow("baud 9600") << QStringLiteral("编辑框_波特率") << QStringLiteral("9600");
    // Full-width digits are each one UTF-16 unit, so characterCount still equals value.size(), 4.
    QTest::newRow("full-width baud")
        << QStringLiteral("编辑框_波特率") << QStringLiteral("９６００");
    QTest::newRow("melody") << QStringLiteral("编辑框1") << QStringLiteral("L1,M2,H3,");
}

void TstMainWindow::editBoxesReadWhole() {
    QFETCH(QString, box);
    QFETCH(QString, value);
    auto* edit = window_->findChild<QLineEdit*>(box);
    QVERIFY(edit);
    edit->setText(value);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().editable);
    QCOMPARE(accessible->text(QAccessible::Value), value);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text);
    // value.size() counts UTF-16 code units, which is what characterCount must report here.
    QCOMPARE(text->characterCount(), value.size());
    QCOMPARE(text->text(0, text->characterCount()), value);
    for (int offset = 0; offset < value.size(); ++offset) {
        int start = -1, end = -1;
        // attributes returns the run holding offset through start and end; for "19" both offsets 0
        // and 1 must give the single run [0, 2).
        text->attributes(offset, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, value.size());
    }
    // Typing still goes through the box: the accessible text follows.
    edit->setFocus();
    // end(false) moves the cursor to the end without selecting, so the typed 5 appends instead of
    // replacing a selection.
    edit->end(false);
    QTest::keyClicks(edit, QStringLiteral("5"));
    // For example "19" becomes "195", and the empty box becomes "5".
    QCOMPARE(text->text(0, text->characterCount()), value + QStringLiteral("5"));
}

void TstMainWindow::components() {
    // The timer is already running once the window is constructed, before it is ever shown.
    auto* timer = window_->findChild<QTimer*>(QStringLiteral("时钟1"));
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 100);
    QVERIFY(timer->isActive());
    // 端口1 is the program's one link, not a widget: the one its handlers use.
    SerialLink* link = window_->端口1;
    // Comparing addresses proves the window's member and the handlers share one SerialLink object.
    QCOMPARE(link, &window_->Handlers().Link());
    QVERIFY(!link->IsOpen());
    QCOMPARE(link->DataBits(), 8);
    QCOMPARE(link->BaudRate(), 9600);
    QCOMPARE(link->StopBits(), 1);
    QCOMPARE(link->PortNumber(), 1);
    // 连接 takes its settings from the boxes: COM97 is no port of any machine, so nothing
    // opens, but the numbers have reached 端口1.
    window_->编辑框_端口号->setText(QStringLiteral("97"));
    window_->编辑框_波特率->setText(QStringLiteral("4800"));
    // The click goes through the button's clicked signal, as a user's would, rather than calling a
    // handler directly.
    QTest::mouseClick(window_->按钮1, Qt::LeftButton);
    QCOMPARE(link->PortNumber(), 97);
    QCOMPARE(link->BaudRate(), 4800);
    QVERIFY(!link->IsOpen());
    // Closing the window stops the clock.
    window_->show();
    // close is sent to a shown window, so the check after it covers what the window does when it
    // is really closed.
    window_->close();
    QVERIFY(!timer->isActive());
}

void TstMainWindow::menu() {
    const auto top = window_->menuBar()->actions();
    // Exactly one top-level entry; its popup must hold the two actions, in this order, with no
    // separators, checkable items or shortcuts.
    QCOMPARE(top.size(), 1);
    QCOMPARE(top.front()->text(), QStringLiteral("菜单"));
    QMenu* popup = top.front()->menu();
    QVERIFY(popup);
    QStringList texts;
    for (QAction* action : popup->actions()) {
        texts << action->text();
        QVERIFY(!action->isSeparator());
        QVERIFY(!action->isCheckable());
        QVERIFY(action->isEnabled());
        // No action has a shortcut, so F1 in enterAndF1DoNothing cannot reach 帮助 through one.
        QVERIFY(action->shortcut().isEmpty());
    }
    QCOMPARE(texts, QStringList({QStringLiteral("帮助"), QStringLiteral("关于")}));
}

// F10 opens 菜单 from the keyboard; Esc then closes the menu, not the window.
void TstMainWindow::f10OpensTheMenu() {
    window_->ShowCentred();
    window_->activateWindow();
    // Waiting until the window is active makes the key events below land in it rather than depend
    // on the window manager's timing.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    window_->按钮1->setFocus();
    // F10 is sent to a focused button, showing the menu opens wherever focus sits.
    QTest::keyClick(window_->按钮1, Qt::Key_F10);
    QTRY_VERIFY(window_->菜单->isVisible());
    QTest::keyClick(window_->菜单, Qt::Key_Down);
    // The first Down highlights the first action, 帮助.
    QCOMPARE(window_->菜单->activeAction(), window_->帮助);
    QTest::keyClick(window_->菜单, Qt::Key_Escape);
    QTRY_VERIFY(!window_->菜单->isVisible());
    QVERIFY(window_->isVisible());
}

void TstMainWindow::tabOrderAndFocus() {
    window_->ShowCentred();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    // Focus starts in the port box once the window is active.
    QCOMPARE(QApplication::focusWidget(), window_->编辑框_端口号);
    // The list ends back at the port box, so Tab must wrap around after 编辑框1.
    const QList<QWidget*> cycle = {window_->编辑框_波特率, window_->按钮1, window_->按钮2,
                                   window_->编辑框1, window_->编辑框_端口号};
    for (QWidget* expected : cycle) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
    // Backtab walks the same list backwards: from the port box (index 4) it reaches 编辑框1 at index
    // 3, and on down to 编辑框_波特率 at index 0.
    for (qsizetype i = cycle.size() - 2; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), cycle[i]);
    }
}

void TstMainWindow::escapeCloses_data() {
    QTest::addColumn<QString>("focus");
    // One row each for a number box, the melody box and a button, so Esc closes whatever kind of
    // control has focus.
    QTest::newRow("port box") << QStringLiteral("编辑框_端口号");
    QTest::newRow("melody box") << QStringLiteral("编辑框1");
    QTest::newRow("button") << QStringLiteral("按钮2");
}

void TstMainWindow::escapeCloses() {
    QFETCH(QString, focus);
    window_->ShowCentred();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    auto* target = window_->findChild<QWidget*>(focus);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    // Esc must close the window, and closing must stop 时钟1, as in components.
    QVERIFY(!window_->isVisible());
    QVERIFY(!window_->时钟1->isActive());
}

void TstMainWindow::enterAndF1DoNothing() {
    window_->ShowCentred();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QSignalSpy connectClicks(window_->按钮1, &QPushButton::clicked);
    QSignalSpy testClicks(window_->按钮2, &QPushButton::clicked);
    for (QWidget* w :
         {static_cast<QWidget*>(window_->编辑框_端口号),
          static_cast<QWidget*>(window_->编辑框_波特率), static_cast<QWidget*>(window_->按钮1),
          static_cast<QWidget*>(window_->按钮2), static_cast<QWidget*>(window_->编辑框1)}) {
        w->setFocus();
        // Return, keypad Enter and F1 are each sent in turn to every focusable control.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_F1})
            QTest::keyClick(w, key);
        QVERIFY(window_->isVisible());
        // Focus staying put shows none of the three keys moved it.
        QCOMPARE(QApplication::focusWidget(), w);
    }
    QCOMPARE(connectClicks.count(), 0);
    QCOMPARE(testClicks.count(), 0);
    // F1 opened no modal box.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // The keys left the opening texts as they were.
    QCOMPARE(window_->编辑框_端口号->text(), QStringLiteral("19"));
    QCOMPARE(window_->编辑框1->text(), QString::fromLatin1(kMelodyAtStart));
}

void TstMainWindow::helpOpensTheWebPageEveryTime() {
    UrlRecorder recorder;
    // Routing https to the recorder keeps a real browser from starting; the handler is unset
    // before any QCOMPARE can return early, so later tests never inherit it.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    // Two triggers in a row check that a second request is opened as well, not only the first.
    window_->帮助->trigger();
    window_->帮助->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(recorder.urls.size(), 2);
    for (const QUrl& url : recorder.urls) {
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.host(), QStringLiteral(HORAVOX_TEST_WEB_HOST));
        QCOMPARE(url.path(), QStringLiteral("/"));
        QCOMPARE(url.query(), QStringLiteral("id=183"));
    }
}

// The box itself; that the clock and the link keep running behind it is tested end to end.
void TstMainWindow::aboutBox() {
    window_->ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QString text, title, okText;
    // Each local starts at a value the box must not have, so a callback that never ran fails the
    // checks below.
    int buttons = -1;
    QMessageBox::Icon icon = QMessageBox::Warning;
    Qt::WindowModality modality = Qt::NonModal;
    bool hadOwner = true;
    QAccessible::Role role = QAccessible::AlertMessage;
    QString spokenTitle;
    // The callback receives the open QMessageBox, reads everything while it still exists, then
    // clicks OK to close it.
    WhileModalBoxOpen(*window_->关于, [&](QMessageBox& box) {
        // A screen reader announces it as a dialog, not as a warning.
        role = QAccessible::queryAccessibleInterface(&box)->role();
        spokenTitle = QAccessible::queryAccessibleInterface(&box)->text(QAccessible::Name);
        text = box.text();
        title = box.windowTitle();
        buttons = static_cast<int>(box.buttons().size());
        okText = box.button(QMessageBox::Ok)->text();
        icon = box.icon();
        modality = box.windowModality();
        // Kept as a bool inside the callback, since the box is gone afterwards.
        hadOwner = box.parentWidget() != nullptr;
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    });

    QCOMPARE(text, QStringLiteral("软件用途：基于小脚丫FPGA开发板设计的智能闹钟上位机\r\n"
                                  "版权所有 (C) 2026 Horavox 开发组，保留所有权利。\r\n"
                                  "项目网址：https://" HORAVOX_TEST_WEB_HOST));
    // Lines are joined with \r\n and the text ends without a newline.
    QVERIFY(!text.endsWith(QLatin1Char('\n')));
    QCOMPARE(title, QStringLiteral("关于"));
    QCOMPARE(buttons, 1);
    QCOMPARE(okText, QStringLiteral("确定"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(modality, Qt::ApplicationModal);
    // The box has no parent widget yet is still application modal.
    QVERIFY(!hadOwner);
    QCOMPARE(role, QAccessible::Dialog);
    QCOMPARE(spokenTitle, QStringLiteral("关于"));
    // After the OK click no modal widget remains.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// The edit boxes' context menus and Qt's standard buttons speak the window's language.
void TstMainWindow::qtOwnTextsAreChinese() {
    // The two lookups check that Qt's own OK button text and a text control's copy action come
    // back in Chinese.
    ApplyChineseQtTexts(*qApp);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    QCOMPARE(QCoreApplication::translate("QWidgetTextControl", "&Copy"),
             QStringLiteral("复制(&C)"));
    // The other tests see Qt's own texts as they were.
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

void TstMainWindow::melodyBoxSaysWhatItPlays_data() {
    QTest::addColumn<QString>("melody");
    QTest::addColumn<QString>("description");
    // A null melody keeps the box as it opened, so this row checks the description computed at
    // construction: 21 notes at 0.5 s each give 10.5 s.
    QTest::newRow("at start") << QString() // the box as the window opens
                              << QStringLiteral("21 个音符，10.5 秒：L1 L2 L3 L4 L5 L6 L7 M1 M2 M3 "
                                                "M3 M5 M6 M7 H1 H2 H3 H4 H5 H6 H7");
    QTest::newRow("three notes") << QStringLiteral("L1,L2,L3,")
                                 << QStringLiteral("3 个音符，1.5 秒：L1 L2 L3");
    // An empty box gives 0 notes, 0 s and no name list after the duration.
    QTest::newRow("empty") << QStringLiteral("") << QStringLiteral("0 个音符，0 秒");
    // Entries are three-byte cuts, as the last test explains: "L1, L2" cuts into "L1," and " L2",
    // and the second is named " L" and sent as 1 (L1).
    QTest::newRow("a space after the comma")
        << QStringLiteral("L1, L2")
        << QStringLiteral("2 个音符，1 秒：L1 L1\n第 2 项 “ L” 不是音名，将发送 1（L1）");
    QTest::newRow("codes without a name")
        << QStringLiteral("L0,H9,M5")
        << QStringLiteral("3 个音符，1.5 秒：0 23 M5\n第 1 项 “L0” 不是音名，将发送 0\n"
                          "第 2 项 “H9” 不是音名，将发送 23");
    QTest::newRow("whole characters") << QStringLiteral("你,M1")
                                      << QStringLiteral("2 个音符，1 秒：L1 M1\n"
                                                        "第 1 项 “你” 不是音名，将发送 1（L1）");
    // 65 notes at 0.5 s give 32.5 s; only the first 64 names are listed, followed by an ellipsis.
    QTest::newRow("the names stop after 64 notes")
        << QString(QStringLiteral("H7,")).repeated(65)
        << QStringLiteral("65 个音符，32.5 秒：") +
               QStringList(64, QStringLiteral("H7")).join(QLatin1Char(' ')) + QStringLiteral(" …");
    // All 10 entries are sent as L1 and named in the list, but only the first 8 get their own
    // line; the other 2 are summed in one closing line.
    QTest::newRow("eight entries named, the rest counted")
        << QString(QStringLiteral("x1,")).repeated(10)
        << QStringLiteral("10 个音符，5 秒：") +
               QStringList(10, QStringLiteral("L1")).join(QLatin1Char(' ')) +
               [] {
                   QString lines;
                   for (int i = 1; i <= 8; ++i)
                       lines += QStringLiteral("\n第 %1 项 “x1” 不是音名，将发送 1（L1）").arg(i);
                   return lines;
               }() +
               QStringLiteral("\n另有 2 项不是音名");
}

// As the user types, the box's tooltip and what a screen reader says after its name tell
// what the board will get.
void TstMainWindow::melodyBoxSaysWhatItPlays() {
    QFETCH(QString, melody);
    QFETCH(QString, description);
    // Null keeps the opening text, while the empty but non-null string of the "empty" row still
    // goes through setText.
    if (!melody.isNull())
        window_->编辑框1->setText(melody);
    QCOMPARE(window_->编辑框1->accessibleDescription(), description);
    // The tooltip must carry the same text as the accessible description.
    QCOMPARE(window_->编辑框1->toolTip(), description);
    QCOMPARE(window_->编辑框1->accessibleName(), QStringLiteral("音乐"));
}

void TstMainWindow::melodyDescriptionNamesEntriesThatAreNotNotes() {
    // Cut every three bytes of its code page 936 form: "你" splits over two entries and "☃",
    // which the code page cannot hold, is a "?".
    window_->编辑框1->setText(QStringLiteral("hello, M9 L0 你好 ☃ M1"));
    const QString text = window_->编辑框1->accessibleDescription();
    // None of the eight entries is a note name, so each is sent as L1, giving 8 notes and 4 s.
    QVERIFY2(text.startsWith(QStringLiteral("8 个音符，4 秒：L1 L1 L1 L1 L1 L1 L1 L1\n")),
             qPrintable(text));
    // Exactly one "not a note name" line for each of the 8 entries.
    QCOMPARE(text.count(QStringLiteral("不是音名，将发送 1（L1）")), 8);
    // Spot checks of how entries are shown: a split pair of letters, a leading space, the second
    // character of 你好, and the "?" for the snowman.
    for (const QString& entry : {QStringLiteral("第 1 项 “he”"), QStringLiteral("第 3 项 “ M”"),
                                 QStringLiteral("第 4 项 “ L”"), QStringLiteral("第 6 项 “好”"),
                                 QStringLiteral("第 7 项 “? ”"), QStringLiteral("第 8 项 “1”")})
        QVERIFY2(text.contains(entry), qPrintable(entry));
}

// QTEST_MAIN builds a QApplication, as widget tests need, and runs the private slots in
// declaration order.
QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
