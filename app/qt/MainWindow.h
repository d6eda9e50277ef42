#pragma once

#include "AccessibleControls.h"
#include "Cp936.h"
#include "PulseSpeaker.h"
#include "program/Controls.h"
#include "program/Program.h"
#include "program/ProgramState.h"
#include "program/Speaker.h"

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

// The program's only window on Qt: it builds its controls from the window's layout table
// and binds every event to the program's handler. Controls keep their design names, as
// members and as objectName(), so that the tests and the accessibility tree find them.
class MainWindow : public QMainWindow, public Controls, public DescribedOnRequest {
    Q_OBJECT
public:
    // `speaker` plays 测试音乐 when no board is connected; without one the window uses the
    // desktop's sound server.
    explicit MainWindow(ProgramState& state, QWidget* parent = nullptr, Speaker* speaker = nullptr);
    ~MainWindow() override;

    // Shows the window with its outer frame 380 x 293, centred on the primary screen.
    void ShowCentred();

    // The handlers the window's events are bound to.
    Program& Handlers() { return program_; }

    // What the window offers the handlers.
    Text ReadEditBox(EditBox box) override;
    void SetLabelCaption(Label label, std::string_view caption) override;
    void SetEditBoxDescription(EditBox box, std::string_view description) override;
    void ShowLinkHealth(bool dimmed, std::string_view sentence) override;

    // What a screen reader hears of a control after its name and value, as of now: the
    // port box and 连接 say how the link is and what the two status labels show, the
    // status labels what they are and how the link is.
    QString DescriptionNow(const QWidget& control) const override;

    QGroupBox* 分组框3 = nullptr;
    QLabel* 标签2 = nullptr;
    QLineEdit* 编辑框_端口号 = nullptr;
    QPushButton* 按钮1 = nullptr;
    QTimer* 时钟1 = nullptr;
    SerialLink* 端口1 = nullptr;
    QLabel* 标签3 = nullptr;
    QLineEdit* 编辑框_波特率 = nullptr;
    QPushButton* 按钮2 = nullptr;
    QGroupBox* 分组框2 = nullptr;
    QLineEdit* 编辑框1 = nullptr;
    QGroupBox* 分组框1 = nullptr;
    QLabel* 标签1 = nullptr;
    QLabel* 标签4 = nullptr;
    QLabel* 标签6 = nullptr;
    QLabel* 标签5 = nullptr;
    QMenu* 菜单 = nullptr;
    QAction* 帮助 = nullptr;
    QAction* 关于 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The steps of making the window, in order.
    void ApplyDesignColours();
    void CreateMenu();
    void CreateControls(QWidget* client);
    void CreateKeys();
    void BindEvents();
    QLineEdit* EditBoxOf(EditBox box) const;
    void PlaceOnScreen();
    void Shutdown();

    Cp936Codec codec_;
    std::unique_ptr<PulseSpeaker> ownSpeaker_;
    Program program_;
    // Whether the status labels are greyed.
    bool dimmed_ = false;
    QMargins placedMargins_{-1, -1, -1, -1};
    bool shown_ = false;
};

} // namespace horavox
