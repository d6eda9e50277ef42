#include "Commands.h"
#include "LinkTestSupport.h"
#include "ModalBox.h"
#include "RecordingSpeaker.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

using namespace horavox;
using namespace horavox::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The whole program against a pty board in real time: the real 500 ms pauses, the real
// 100 ms timer, short melodies.
class TstEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fullHourPlaysAndBytesWaitTheirTurn();
    void chimeStartsBehindTheAboutBox();
    void testButtonPlaysTheMelodyNow_data();
    void testButtonPlaysTheMelodyNow();

private:
    void Connect();
    void CheckPacing(const std::vector<PtyBoard::Received>& bytes, int notes);

    std::unique_ptr<TempPortDir> dir_;
    std::unique_ptr<PtyBoard> board_;
    std::unique_ptr<ProgramState> state_;
    RecordingSpeaker speaker_;
    std::unique_ptr<MainWindow> window_;
    // Every pause the program asked for; each one is really slept, from `first` to `second`.
    std::vector<std::chrono::milliseconds> pauses_;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> slept_;
    // Ticks of 时钟1, counted after the window's own handler has run.
    int ticks_ = 0;
};

void TstEndToEnd::initTestCase() {
    dir_ = std::make_unique<TempPortDir>();
}

void TstEndToEnd::init() {
    board_ = std::make_unique<PtyBoard>(dir_->Path(), 19);
    state_ = std::make_unique<ProgramState>();
    UsePortDir(*state_, *dir_);
    pauses_.clear();
    slept_.clear();
    state_->pause = [this, sleep = state_->pause](std::chrono::milliseconds d) {
        pauses_.push_back(d);
        const auto start = Clock::now();
        sleep(d);
        slept_.emplace_back(start, Clock::now());
    };
    speaker_.played.clear();
    window_ = std::make_unique<MainWindow>(*state_, nullptr, &speaker_);
    ticks_ = 0;
    connect(window_->时钟1, &QTimer::timeout, this, [this] { ++ticks_; });
    window_->编辑框1->setText(QStringLiteral("L1,M2,H3,"));
    window_->ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TstEndToEnd::cleanup() {
    window_.reset();
    state_.reset();
    board_.reset();
}

void TstEndToEnd::Connect() {
    QTest::mouseClick(window_->按钮1, Qt::LeftButton);
    QVERIFY(window_->端口1->IsOpen());
}

// Codes arrive one per 500 ms pause, and the closing 0 one pause after the last note: each
// pause is slept whole (a sleep never ends early), and each code after the first reaches
// the board only once the pause before it is over. Order, not timing: a loaded machine
// only ever makes them later (the benchmarks measure the precision).
void TstEndToEnd::CheckPacing(const std::vector<PtyBoard::Received>& bytes, int notes) {
    const auto n = static_cast<std::size_t>(notes);
    QVERIFY(bytes.size() >= 4 * (n + 1));
    QCOMPARE(slept_.size(), n);
    for (std::size_t i = 1; i <= n; ++i) {
        const auto& [start, end] = slept_[i - 1];
        QVERIFY2(end - start >= 500ms, qPrintable(QStringLiteral("pause %1").arg(i)));
        QVERIFY2(bytes[4 * i].at >= end, qPrintable(QStringLiteral("code %1").arg(i + 1)));
    }
}

void TstEndToEnd::fullHourPlaysAndBytesWaitTheirTurn() {
    Connect();
    QList<qint32> decoded;
    std::vector<Clock::time_point> decodedAt;
    ByteObserver observer(*window_->端口1, [&](std::int32_t v) {
        decoded.append(v);
        decodedAt.push_back(Clock::now());
    });
    QVERIFY(board_->Send(TimeBytes(6, 59)));
    QTRY_COMPARE_WITH_TIMEOUT(window_->标签4->text(), QStringLiteral("06:59"), 5000);
    // A few ticks at 06:59 start nothing.
    const int ticksAt0659 = ticks_;
    QTRY_VERIFY_WITH_TIMEOUT(ticks_ >= ticksAt0659 + 3, 5000);
    QCOMPARE(board_->ReceivedCount(), std::size_t{0});

    // Once the first note is on the wire, the board reports more while the melody plays.
    const std::string during("\x02\x15\x26\x61\x62", 5);
    std::atomic<bool> sentDuring{false};
    std::jthread reporter([&] {
        if (board_->WaitForBytes(4, 10s)) {
            sentDuring = board_->Send(during);
        }
    });
    QVERIFY(board_->Send(TimeBytes(7, 0)));
    // The chime starts from the timer, so the event loop must run while waiting.
    QTRY_VERIFY_WITH_TIMEOUT(board_->ReceivedCount() >= 16, 10000);
    reporter.join();
    QVERIFY(sentDuring);
    const auto received = board_->ReceivedBytes();
    QCOMPARE(DecodeCodes(received), (std::vector<std::int32_t>{1, 9, 17, 0}));
    CheckPacing(received, 3);
    QCOMPARE(pauses_, std::vector<std::chrono::milliseconds>(3, 500ms));
    QCOMPARE(state_->lastChimeHour, 7);

    // Everything the board sent during the melody is decoded afterwards, in order.
    QTRY_COMPARE_WITH_TIMEOUT(window_->标签5->text(), QStringLiteral("25.6℃"), 5000);
    QCOMPARE(window_->标签4->text(), QStringLiteral("07:02"));
    QList<qint32> expected;
    for (char c : TimeBytes(6, 59) + TimeBytes(7, 0) + during)
        expected.append(static_cast<quint8>(c));
    QCOMPARE(decoded, expected);
    // ... and not before the pause after the last note (H3) is over.
    for (std::size_t i = 8; i < decodedAt.size(); ++i)
        QVERIFY(decodedAt[i] >= slept_.back().second);
    // No second chime for the same hour, however many ticks see 07:00 again.
    board_->ClearReceived();
    QVERIFY(board_->Send(TimeBytes(7, 0)));
    QTRY_COMPARE_WITH_TIMEOUT(window_->标签4->text(), QStringLiteral("07:00"), 5000);
    const int ticksAt0700 = ticks_;
    QTRY_VERIFY_WITH_TIMEOUT(ticks_ >= ticksAt0700 + 3, 5000);
    QCOMPARE(board_->ReceivedCount(), std::size_t{0});
    QCOMPARE(state_->lastChimeHour, 7);
}

// The About box runs its own event loop: behind it the clock keeps ticking, the link keeps
// delivering, and a full hour reported meanwhile plays the melody while the box is open.
void TstEndToEnd::chimeStartsBehindTheAboutBox() {
    Connect();
    bool sawBox = false;
    bool complete = false;
    int ticksAtOpen = 0;
    int ticksWhileOpen = 0;
    std::int32_t chimedWhileOpen = 0;
    WhileModalBoxOpen(*window_->关于, [&](QMessageBox& box) {
        if (!sawBox) {
            sawBox = true;
            ticksAtOpen = ticks_;
            board_->Send(TimeBytes(8, 0));
        }
        ticksWhileOpen = ticks_ - ticksAtOpen;
        chimedWhileOpen = state_->lastChimeHour;
        complete = board_->ReceivedCount() >= 16;
        if (complete && ticksWhileOpen >= 3)
            QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    });
    QVERIFY(sawBox);
    QVERIFY(complete);
    QVERIFY(ticksWhileOpen >= 3);
    QCOMPARE(chimedWhileOpen, 8);
    QCOMPARE(DecodeCodes(board_->ReceivedBytes()), (std::vector<std::int32_t>{1, 9, 17, 0}));
    QCOMPARE(state_->lastChimeHour, 8);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TstEndToEnd::testButtonPlaysTheMelodyNow_data() {
    QTest::addColumn<QString>("melody");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("lastChimeHour");
    QTest::addColumn<std::vector<std::int32_t>>("codes"); // on the wire, closing 0 not included
    QTest::addColumn<int>("pauses");                      // of 500 ms each
    QTest::addColumn<std::vector<std::int32_t>>("heard"); // by the speaker; none: it stays silent
    using Codes = std::vector<std::int32_t>;
    QTest::newRow("connected") << "H1,L7" << true << 0 << Codes{15, 7} << 2 << Codes{};
    QTest::newRow("connected, chimed at 09:00")
        << "M1,M2" << true << 9 << Codes{8, 9} << 2 << Codes{};
    // Without a board the notes go to the speaker instead.
    QTest::newRow("not connected") << "L1,M2,H3," << false << 0 << Codes{} << 0 << Codes{1, 9, 17};
}

// 测试音乐 plays the melody at once, whatever the hour, and leaves the chime's hour alone.
void TstEndToEnd::testButtonPlaysTheMelodyNow() {
    QFETCH(QString, melody);
    QFETCH(bool, connected);
    QFETCH(int, lastChimeHour);
    QFETCH(std::vector<std::int32_t>, codes);
    QFETCH(int, pauses);
    QFETCH(std::vector<std::int32_t>, heard);
    if (connected)
        Connect();
    window_->编辑框1->setText(melody);
    state_->lastChimeHour = lastChimeHour;

    const auto clicked = Clock::now();
    QTest::mouseClick(window_->按钮2, Qt::LeftButton);
    const auto took = Clock::now() - clicked;
    // On the board the click returns once the melody is over, having paused after every note.
    QCOMPARE(pauses_,
             std::vector<std::chrono::milliseconds>(static_cast<std::size_t>(pauses), 500ms));
    QVERIFY(took >= 450ms * pauses);
    QCOMPARE(state_->lastChimeHour, lastChimeHour);
    if (heard.empty()) {
        QVERIFY(speaker_.played.empty());
    } else {
        QCOMPARE(speaker_.played.size(), std::size_t{1});
        QCOMPARE(speaker_.played.front(), heard);
    }

    // A marker sent after the melody: the board must have received the codes and then it,
    // and nothing else.
    if (!connected)
        Connect();
    QVERIFY(window_->端口1->Send("\xAA"));
    std::vector<std::int32_t> sent = codes;
    if (!sent.empty())
        sent.push_back(0);
    const std::string expected = EncodeCodes(sent) + '\xAA';
    QVERIFY(board_->WaitForBytes(static_cast<std::size_t>(expected.size()), 5s));
    const auto received = board_->ReceivedBytes();
    QCOMPARE(BytesOf(received), expected);
    if (!codes.empty())
        CheckPacing(received, static_cast<int>(codes.size()));
}

QTEST_MAIN(TstEndToEnd)
#include "tst_endtoend.moc"
