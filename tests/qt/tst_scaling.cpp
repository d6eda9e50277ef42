#include "Commands.h"
#include "MainWindow.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <chrono>
#include <memory>

using namespace horavox;

// The window on a screen scaled to 150 % or 200 % (QT_SCALE_FACTOR, set by CTest for each
// run of this test): Qt scales it as a whole, and every caption must still fit its control
// in the pixels it is drawn with.
class TstScaling : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void drawnAtTheScale();
    void captionsFit();

private:
    double factor_ = 1.0;
    std::unique_ptr<ProgramState> state_;
    std::unique_ptr<MainWindow> window_;
};

void TstScaling::initTestCase() {
    bool ok = false;
    factor_ = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    QVERIFY2(ok && factor_ > 1.0, "run with QT_SCALE_FACTOR set to 1.5 or 2 (CTest does)");
    ApplyDesignFont(*qApp);
}

void TstScaling::init() {
    state_ = std::make_unique<ProgramState>();
    state_->pause = [](std::chrono::milliseconds) {};
    window_ = std::make_unique<MainWindow>(*state_);
    window_->ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TstScaling::cleanup() {
    window_.reset();
    state_.reset();
}

void TstScaling::drawnAtTheScale() {
    QCOMPARE(window_->devicePixelRatioF(), factor_);
    // The design's 380 x 293 in the window's own units, as many device pixels larger as
    // the scale is.
    QCOMPARE(window_->frameGeometry().size(), QSize(380, 293));
    const QPixmap drawn = window_->grab();
    QCOMPARE(drawn.width(), qRound(window_->width() * factor_));
    QCOMPARE(drawn.height(), qRound(window_->height() * factor_));
}

void TstScaling::captionsFit() {
    int checked = 0;
    for (QWidget* w : window_->findChildren<QWidget*>()) {
        QString text;
        int room = 0;
        int height = 0;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            room = label->contentsRect().width() - 2 * label->margin();
            height = label->contentsRect().height();
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            text = button->text();
            const QStyle* style = button->style();
            room = button->width() -
                   2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) -
                   2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
            height = button->height();
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            text = box->title();
            room = box->width() - 16; // the title sits on the frame's line, inset from it
            height = box->height();
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (edit->objectName() == QStringLiteral("编辑框1"))
                continue; // the melody scrolls
            text = edit->text();
            room = edit->width() - 8; // frame and text margins
            height = edit->height();
        } else {
            continue;
        }
        // Measured at the size the text is drawn with: the font scaled to device pixels.
        QFont device = w->font();
        device.setPixelSize(qRound(w->font().pixelSize() * factor_));
        const QFontMetricsF drawn(device);
        const double width = drawn.horizontalAdvance(text) / factor_;
        const QString what = w->objectName() + QStringLiteral(" \"") + text +
                             QStringLiteral("\": ") + QString::number(width) +
                             QStringLiteral(" of ") + QString::number(room) +
                             QStringLiteral(", line ") + QString::number(drawn.height() / factor_) +
                             QStringLiteral(" of ") + QString::number(height);
        QVERIFY2(width <= room, qPrintable(what));
        QVERIFY2(drawn.height() / factor_ <= height, qPrintable(what));
        ++checked;
    }
    // 3 group boxes, 6 labels, 2 buttons, the port and baud boxes.
    QCOMPARE(checked, 13);
}

QTEST_MAIN(TstScaling)
#include "tst_scaling.moc"
