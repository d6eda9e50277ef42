#include "MainWindow.h"

#include "Commands.h"
#include "PulseSpeaker.h"
#include "program/AppInfo.h"
#include "program/WindowLayout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolTip>
#include <qdrawutil.h>

namespace horavox {

namespace {

// A framed status label. Qt draws a plain frame in the label's foreground colour; when the
// caption is greyed (another foreground role) the frame is drawn again in the window-text
// colour, so that it stays the design's black line.
class StatusLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        if (foregroundRole() == QPalette::WindowText)
            return;
        QPainter painter(this);
        qDrawPlainRect(&painter, frameRect(), palette().color(QPalette::WindowText), lineWidth());
    }
};

QWidget* MakeControl(const WindowControl& control, QWidget* parent) {
    const QString text = QString::fromUtf8(control.text != nullptr ? control.text : "");
    QWidget* widget = nullptr;
    switch (control.kind) {
    case ControlKind::GroupBox: {
        auto* box = new QGroupBox(text, parent);
        box->setAlignment(Qt::AlignLeft);
        widget = box;
        break;
    }
    case ControlKind::Label:
    case ControlKind::StatusLabel: {
        auto* label = control.kind == ControlKind::StatusLabel ? new StatusLabel(text, parent)
                                                               : new QLabel(text, parent);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
        label->setFocusPolicy(Qt::NoFocus);
        if (control.kind == ControlKind::StatusLabel) {
            label->setFrameShape(QFrame::Box);
            label->setFrameShadow(QFrame::Plain);
            label->setLineWidth(1);
            label->setAlignment(Qt::AlignCenter);
            // The status labels change with the board's reports; painting their own
            // (button-face) background makes them opaque, so that a new caption repaints the
            // label alone and not the group box behind it.
            label->setAutoFillBackground(true);
        } else {
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
        widget = label;
        break;
    }
    case ControlKind::EditBox: {
        auto* edit = new QLineEdit(text, parent);
        // A native edit box shows its text from the start; QLineEdit would scroll to the end.
        edit->setCursorPosition(0);
        widget = edit;
        break;
    }
    case ControlKind::Button: {
        auto* button = new QPushButton(text, parent);
        button->setAutoDefault(false);
        button->setDefault(false);
        widget = button;
        break;
    }
    case ControlKind::Timer:
    case ControlKind::SerialPort: return nullptr; // no face
    }
    widget->setObjectName(QString::fromUtf8(control.name));
    widget->setGeometry(control.place.left, control.place.top, control.place.width,
                        control.place.height);
    return widget;
}

template <typename W> W* Named(QWidget* client, const char* name) {
    return client->findChild<W*>(QString::fromUtf8(name));
}

} // namespace

MainWindow::MainWindow(ProgramState& state, QWidget* parent, Speaker* speaker)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      ownSpeaker_(speaker != nullptr ? nullptr : std::make_unique<PulseSpeaker>()),
      program_(
          state, *this,
          [this] {
              // From the link's reader thread: a queued call runs DeliverPending on the UI
              // thread, and Qt drops it if the window is gone by then.
              QMetaObject::invokeMethod(
                  this, [this] { program_.DeliverPending(); }, Qt::QueuedConnection);
          },
          speaker != nullptr ? speaker : ownSpeaker_.get()) {
    // Before any control exists: a control's accessible object is made once, when a screen
    // reader first asks for it.
    InstallAccessibleControls();
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QString::fromStdString(WindowTitle()));
    ApplyDesignColours();
    CreateMenu();
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    CreateControls(client);
    CreateKeys();
    BindEvents();
    program_.ShowMelodyDescription();
    program_.ShowLinkHealth();
    setFixedSize(kWindowOuterWidth, kWindowOuterHeight);
    时钟1->start();
}

void MainWindow::ApplyDesignColours() {
    // Button-face background, black captions, black on white in the edit boxes.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
}

void MainWindow::CreateMenu() {
    菜单 = menuBar()->addMenu(QString::fromUtf8(kMenuCaption));
    菜单->setObjectName(QStringLiteral("菜单"));
    帮助 = 菜单->addAction(QString::fromUtf8(kHelpItemCaption));
    帮助->setObjectName(QStringLiteral("帮助"));
    关于 = 菜单->addAction(QString::fromUtf8(kAboutItemCaption));
    关于->setObjectName(QStringLiteral("关于"));
}

void MainWindow::CreateKeys() {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("escape"));
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // F10 opens 菜单 from the keyboard, as it opens a window's first menu on Windows and in
    // GNOME; the menu's items keep no keys of their own.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setObjectName(QStringLiteral("menuKey"));
    menuKey->setContext(Qt::WindowShortcut);
    connect(menuKey, &QShortcut::activated, this,
            [this] { menuBar()->setActiveAction(菜单->menuAction()); });
}

void MainWindow::BindEvents() {
    Program* program = &program_;
    connect(时钟1, &QTimer::timeout, this, [program] { program->CheckHourlyChime(); });
    connect(按钮1, &QPushButton::clicked, this, [program] { program->ConnectDevice(); });
    connect(按钮2, &QPushButton::clicked, this, [program] { program->TestMelody(); });
    connect(编辑框1, &QLineEdit::textChanged, this,
            [program] { program->ShowMelodyDescription(); });
    connect(帮助, &QAction::triggered, this, [] { OpenWebPage(); });
    connect(关于, &QAction::triggered, this, [] { ShowAbout(); });
    // The port box's tooltip lists the ports present when it opens; it and the status
    // labels' tell how the link is as of that moment.
    for (QWidget* tipped : {static_cast<QWidget*>(编辑框_端口号), static_cast<QWidget*>(标签4),
                            static_cast<QWidget*>(标签5)})
        tipped->installEventFilter(this);
}

void MainWindow::CreateControls(QWidget* client) {
    for (const WindowControl& control : kWindowLayout) {
        QWidget* parent =
            control.parent != nullptr ? Named<QWidget>(client, control.parent) : client;
        MakeControl(control, parent);
    }
    分组框3 = Named<QGroupBox>(client, "分组框3");
    标签2 = Named<QLabel>(client, "标签2");
    编辑框_端口号 = Named<QLineEdit>(client, "编辑框_端口号");
    按钮1 = Named<QPushButton>(client, "按钮1");
    标签3 = Named<QLabel>(client, "标签3");
    编辑框_波特率 = Named<QLineEdit>(client, "编辑框_波特率");
    按钮2 = Named<QPushButton>(client, "按钮2");
    分组框2 = Named<QGroupBox>(client, "分组框2");
    编辑框1 = Named<QLineEdit>(client, "编辑框1");
    分组框1 = Named<QGroupBox>(client, "分组框1");
    标签1 = Named<QLabel>(client, "标签1");
    标签4 = Named<QLabel>(client, "标签4");
    标签6 = Named<QLabel>(client, "标签6");
    标签5 = Named<QLabel>(client, "标签5");

    时钟1 = new QTimer(分组框3);
    时钟1->setObjectName(QStringLiteral("时钟1"));
    时钟1->setTimerType(Qt::PreciseTimer);
    时钟1->setInterval(kTickInterval);
    端口1 = &program_.Link();

    // Screen readers name the edit boxes by their captions; what the port box, 连接 and
    // the two status labels say of themselves is DescriptionNow.
    标签2->setBuddy(编辑框_端口号);
    标签3->setBuddy(编辑框_波特率);
    编辑框_端口号->setAccessibleName(QString::fromUtf8(kPortBoxName));
    编辑框_波特率->setAccessibleName(QString::fromUtf8(kBaudBoxName));
    编辑框1->setAccessibleName(QString::fromUtf8(kMelodyBoxName));

    QWidget* previous = nullptr;
    for (const char* name : kTabOrder) {
        QWidget* next = Named<QWidget>(client, name);
        if (previous != nullptr)
            setTabOrder(previous, next);
        previous = next;
    }
    Named<QWidget>(client, kTabOrder.front())->setFocus(Qt::OtherFocusReason);
}

MainWindow::~MainWindow() {
    Shutdown();
}

void MainWindow::Shutdown() {
    时钟1->stop();
    program_.Shutdown();
}

void MainWindow::ShowCentred() {
    PlaceOnScreen();
    show();
    shown_ = true;
    PlaceOnScreen();
}

void MainWindow::PlaceOnScreen() {
    // 380 x 293 is the outer frame. A window manager's frame is known only once
    // the window is mapped, so this runs again whenever the frame's margins change.
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
    if (margins == placedMargins_)
        return;
    placedMargins_ = margins;
    setFixedSize(kWindowOuterWidth - margins.left() - margins.right(),
                 kWindowOuterHeight - margins.top() - margins.bottom());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - kWindowOuterWidth) / 2,
             area.y() + (area.height() - kWindowOuterHeight) / 2);
    }
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (shown_)
        PlaceOnScreen();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (shown_)
        PlaceOnScreen();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip ||
        (watched != 编辑框_端口号 && watched != 标签4 && watched != 标签5))
        return QMainWindow::eventFilter(watched, event);
    // The tip is opening: how the link is as of now, and (over the port box) which ports are
    // there now.
    const QString text = QString::fromStdString(
        watched == 编辑框_端口号 ? program_.PortBoxTip() : program_.HealthSentence());
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text,
                       static_cast<QWidget*>(watched));
    return true;
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The frame is fixed: a request to maximise or go full screen (a window manager's key,
    // a double click on the title) is turned back.
    if (event->type() == QEvent::WindowStateChange &&
        (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    Shutdown();
    event->accept();
}

QLineEdit* MainWindow::EditBoxOf(EditBox box) const {
    switch (box) {
    case EditBox::Port: return 编辑框_端口号;
    case EditBox::Baud: return 编辑框_波特率;
    case EditBox::Melody: return 编辑框1;
    }
    return 编辑框1;
}

Text MainWindow::ReadEditBox(EditBox box) {
    return codec_.Encode(EditBoxOf(box)->text());
}

void MainWindow::SetEditBoxDescription(EditBox box, std::string_view description) {
    QLineEdit* target = EditBoxOf(box);
    const QString text = codec_.Decode(description);
    target->setToolTip(text);
    target->setAccessibleDescription(text);
}

void MainWindow::ShowLinkHealth(bool dimmed, std::string_view sentence) {
    // Something happened to the link: whichever of the window's controls has the focus says
    // so once (a press of 连接 is answered there, a pulled cable heard). Nothing is said
    // while the focus is elsewhere; asked later, DescriptionNow tells it again.
    if (QWidget* focus = QApplication::focusWidget();
        focus != nullptr && focus->window() == this && isActiveWindow())
        TellDescriptionChanged(
            *focus, QString::fromUtf8(sentence.data(), static_cast<qsizetype>(sentence.size())));
    if (dimmed == dimmed_)
        return;
    dimmed_ = dimmed;
    // The system's colour for disabled text, from the application's palette (the window's
    // own makes every caption black); a disabled label would show no tooltip. The caption
    // takes it through the Text role, which only these labels change; StatusLabel keeps
    // the frame black.
    const QColor grey = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    for (QLabel* label : {标签4, 标签5}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::Text, grey);
        label->setPalette(pal);
        label->setForegroundRole(dimmed ? QPalette::Text : QPalette::WindowText);
        label->update();
    }
}

QString MainWindow::DescriptionNow(const QWidget& control) const {
    const QString sentence = QString::fromStdString(program_.HealthSentence());
    if (&control == 标签4)
        return QString::fromUtf8(kTimeLabelDescription) + QStringLiteral("：") + sentence;
    if (&control == 标签5)
        return QString::fromUtf8(kTemperatureLabelDescription) + QStringLiteral("：") + sentence;
    if (&control != 编辑框_端口号 && &control != 按钮1)
        return {};
    // The time and the temperature once the board has reported them; until then the
    // labels show the design's "请连接设备", which the sentence already says better.
    if (标签4->text() == QString::fromUtf8(ControlNamed("标签4").text))
        return sentence;
    return sentence + QStringLiteral("。") + QString::fromUtf8(kTimeLabelDescription) +
           QLatin1Char(' ') + 标签4->text() + QStringLiteral("，") +
           QString::fromUtf8(kTemperatureLabelDescription) + QLatin1Char(' ') + 标签5->text();
}

void MainWindow::SetLabelCaption(Label label, std::string_view caption) {
    QLabel* target = label == Label::Time ? 标签4 : 标签5;
    target->setText(codec_.Decode(caption));
}

} // namespace horavox
