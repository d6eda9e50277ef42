#pragma once

#include "Controls.h"
#include "Cp936.h"
#include "Program.h"
#include "ProgramState.h"
#include "PulseSpeaker.h"
#include "Speaker.h"

#include <QMainWindow>
#include <QMargins>

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QMenu;
class QAction;

namespace horavox {

// The program's only window on Qt: it shows the controls and hands every event to the
// program's handlers. Controls keep their form names, as members and as objectName(), so
// that the tests and the accessibility tree find them by those names.
class MainWindow : public QMainWindow, public Controls {
    Q_OBJECT
public:
    static constexpr int kOuterWidth = 380;
    static constexpr int kOuterHeight = 293;

    // `speaker` plays 测试音乐 when no board is connected; without one the window uses the
    // desktop's sound server.
    explicit MainWindow(ProgramState& state, QWidget* parent = nullptr, Speaker* speaker = nullptr);
    ~MainWindow() override;

    // The window's created event; it has nothing to do.
    void OnCreated() {}
    // Shows the window with its outer frame 380 x 293, centred on the primary screen.
    void ShowCentred();

    // The handlers bound to the window's events.
    void ConnectDevice() { program_.ConnectDevice(); }
    void DecodeStatusByte(qint32 value) { program_.DecodeStatusByte(value); }
    void RefreshStatusLabels() { program_.RefreshStatusLabels(); }
    void CheckHourlyChime() { program_.CheckHourlyChime(); }
    void PlayMelody() { program_.PlayMelody(); }
    void TestMelody() { program_.TestMelody(); }

    // What the window offers the handlers.
    Text ReadEditBox(EditBox box) override;
    void SetLabelCaption(Label label, std::string_view caption) override;

    SerialLink& Link() { return program_.Link(); }

    QGroupBox* 分组框3;
    QLabel* 标签2;
    QLineEdit* 编辑框_端口号;
    QPushButton* 按钮1;
    QTimer* 时钟1;
    SerialLink* 端口1;
    QLabel* 标签3;
    QLineEdit* 编辑框_波特率;
    QPushButton* 按钮2;
    QGroupBox* 分组框2;
    QLineEdit* 编辑框1;
    QGroupBox* 分组框1;
    QLabel* 标签1;
    QLabel* 标签4;
    QLabel* 标签6;
    QLabel* 标签5;
    QMenu* 菜单;
    QAction* 帮助;
    QAction* 关于;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceOnScreen();
    void Shutdown();

    Cp936Codec codec_;
    std::unique_ptr<PulseSpeaker> ownSpeaker_;
    Program program_;
    QMargins placedMargins_{-1, -1, -1, -1};
    bool shown_ = false;
};

} // namespace horavox
