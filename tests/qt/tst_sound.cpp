// 测试音乐 with no board: the melody comes out of the computer's speakers, here a PulseAudio
// null sink started by the test and recorded from its monitor, while the window keeps
// answering.

#include "BoardSupport.h"
#include "MainWindow.h"
#include "Pitch.h"
#include "PulseSpeaker.h"
#include "program/ProgramState.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include <sys/prctl.h>

using namespace horavox;
using namespace horavox::testing;

class TstSound : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void testButtonSoundsTheMelodyWithoutABoard();
    void testFullMelodyBoxStreamsWithoutHoldingTheWindow();
    void testSoundServerThatDoesNotAnswerNeverHoldsTheWindow();

private:
    QTemporaryDir runtime_;
    QProcess server_;
};

namespace {

constexpr int kRate = 22050;

// The sound server and the recorder end with this process, however it ends (a failed
// sanitizer check aborts it before any cleanup runs).
void EndWithTheTest(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

std::vector<std::int16_t> Samples(const QByteArray& raw) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(raw.size()) / 2);
    if (!out.empty())
        std::memcpy(out.data(), raw.constData(), out.size() * 2);
    return out;
}

// Where the first sound begins: the first sample well above the noise floor.
std::size_t FirstSound(const std::vector<std::int16_t>& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] > 2000 || s[i] < -2000)
            return i;
    }
    return s.size();
}

// What the test sink sounds, recorded from its monitor (mono 16-bit samples at 22050 Hz)
// for as long as this lives.
class Recording {
public:
    Recording() {
        EndWithTheTest(recorder_);
        QObject::connect(&recorder_, &QProcess::readyReadStandardOutput, &recorder_,
                         [this] { raw_ += recorder_.readAllStandardOutput(); });
        recorder_.start(QStringLiteral("parec"),
                        {"--device=horavox_test.monitor", "--raw", "--format=s16le", "--rate=22050",
                         "--channels=1"});
    }
    ~Recording() {
        recorder_.kill();
        recorder_.waitForFinished(5000);
    }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    bool Started() { return recorder_.waitForStarted(5000); }
    std::vector<std::int16_t> Heard() const { return Samples(raw_); }

private:
    QProcess recorder_;
    QByteArray raw_;
};

// The window with no board, shown, and what the test sink sounds meanwhile.
struct Listening {
    Recording recording;
    ProgramState state;
    MainWindow window{state};

    bool Start() {
        window.show();
        return recording.Started();
    }
};

// A process stopped (SIGSTOP) until this goes, or 30 s at most, so that a window that
// waited for it would not hang the test: WaitedOut() says that the 30 s had passed.
class StoppedProcess {
public:
    explicit StoppedProcess(pid_t pid)
        : pid_(pid), stopped_(::kill(pid, SIGSTOP) == 0), thread_([this] {
              std::unique_lock lock(mutex_);
              waitedOut_ =
                  !ended_.wait_for(lock, std::chrono::seconds(30), [this] { return over_; });
              ::kill(pid_, SIGCONT);
          }) {}
    ~StoppedProcess() {
        {
            const std::lock_guard lock(mutex_);
            over_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;

    bool Stopped() const { return stopped_; }
    bool WaitedOut() {
        const std::lock_guard lock(mutex_);
        return waitedOut_;
    }

private:
    const pid_t pid_;
    const bool stopped_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool over_ = false;
    bool waitedOut_ = false;
    std::thread thread_;
};

} // namespace

void TstSound::initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
        QFAIL("pulseaudio and parec (Debian's pulseaudio, pulseaudio-utils) are needed");
    QVERIFY(runtime_.isValid());
    // A sound server of the test's own, with only a null sink, reached through its socket.
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
    qputenv("HOME", runtime_.path().toUtf8());
    qputenv("PULSE_SERVER", ("unix:" + runtime_.path() + "/pulse/native").toUtf8());
    server_.setProcessChannelMode(QProcess::MergedChannels);
    EndWithTheTest(server_);
    server_.setStandardOutputFile(runtime_.path() + "/pulseaudio.log");
    server_.start(QStringLiteral("pulseaudio"),
                  {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                   "--load=module-null-sink sink_name=horavox_test",
                   "--load=module-native-protocol-unix"});
    QVERIFY(server_.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(runtime_.path() + "/pulse/native"), 10000);
}

void TstSound::cleanupTestCase() {
    server_.terminate();
    if (!server_.waitForFinished(5000))
        server_.kill();
}

void TstSound::testButtonSoundsTheMelodyWithoutABoard() {
    Listening listening;
    QVERIFY(listening.Start());
    MainWindow& window = listening.window;
    // Twenty notes, 10 s on the board's pace: M5 (G5, 783.99 Hz) first.
    window.编辑框1->setText(QStringLiteral("M5,") + QStringLiteral("L1,").repeated(19));
    QSignalSpy ticks(window.时钟1, &QTimer::timeout);
    QElapsedTimer clock;
    clock.start();
    window.按钮2->click();
    // The click returns long before the melody is over, and nothing reached the chime.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(listening.state.lastChimeHour, 0);

    // The first note is heard, at its pitch, while the window's timer keeps ticking.
    std::vector<std::int16_t> samples;
    QTRY_VERIFY_WITH_TIMEOUT(
        (samples = listening.recording.Heard(), FirstSound(samples) + kRate / 2 < samples.size()),
        15000);
    const std::size_t start = FirstSound(samples);
    // The middle of the first 500 ms note, clear of its fades.
    const double pitch =
        PitchOf(std::span(samples).subspan(start + kRate / 20, kRate * 2 / 5), kRate);
    QVERIFY2(qAbs(pitch - 783.99) < 783.99 * 0.005, qPrintable(QString::number(pitch)));
    QVERIFY2(ticks.count() >= 3, qPrintable(QString::number(ticks.count())));
    QVERIFY(window.isVisible());
}

// A full melody box (32767 characters, Chinese and note names mixed: 21845 notes, three
// hours) is only cut into codes on the UI thread; its samples are made while it plays, so
// the click returns at once and the memory does not grow with the melody.
void TstSound::testFullMelodyBoxStreamsWithoutHoldingTheWindow() {
    Listening listening;
    QVERIFY(listening.Start());
    MainWindow& window = listening.window;
    // G5 and C5 first, then never G5 again: H3 (E6), L5 (G4) and Chinese text.
    QString melody = QStringLiteral("M5,M1,");
    while (melody.size() < 32767)
        melody += QStringLiteral("音乐H3,中文L5,测试");
    melody.truncate(32767);
    window.编辑框1->setText(melody);
    QCOMPARE(window.编辑框1->text().size(), 32767);
    QCoreApplication::processEvents();
    const long long before = testing::MemoryInUse();

    // The click returns, and a call posted after it runs, while the three hours play: the
    // wait is only a bound against hanging.
    bool answered = false;
    window.按钮2->click();
    QTimer::singleShot(0, this, [&] { answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);

    // The first two notes are heard at their pitches while the memory stays put.
    long long peak = before;
    std::vector<std::int16_t> samples;
    QTRY_VERIFY_WITH_TIMEOUT((peak = std::max(peak, testing::MemoryInUse()),
                              samples = listening.recording.Heard(),
                              FirstSound(samples) + 2 * kRate < samples.size()),
                             15000);
    const std::size_t start = FirstSound(samples);
    const double first = PitchOf(samples, start + kRate / 20, kRate * 2 / 5, kRate);
    const double second = PitchOf(samples, start + kRate / 2 + kRate / 20, kRate * 2 / 5, kRate);
    QVERIFY2(qAbs(first - 783.99) < 783.99 * 0.005, qPrintable(QString::number(first)));
    QVERIFY2(qAbs(second - 523.25) < 523.25 * 0.005, qPrintable(QString::number(second)));
    qInfo("full melody box: memory %lld KB more after two seconds of it", (peak - before) / 1024);
    QVERIFY2(peak - before < 20ll << 20, qPrintable(QString::number(peak - before)));

    // A second click starts it over: G5 sounds again, which the melody itself never does
    // after its first note.
    const std::size_t mark = samples.size();
    window.按钮2->click();
    QTRY_VERIFY_WITH_TIMEOUT((samples = listening.recording.Heard(),
                              FindTone(samples, mark, kRate / 5, 783.99, kRate) < samples.size()),
                             15000);
}

// A sound server that takes the connection and then never answers (here: stopped) holds
// the player, never the window: a second click and the window's closing each wait for the
// player a bounded time and leave it behind; it ends once the server answers again.
void TstSound::testSoundServerThatDoesNotAnswerNeverHoldsTheWindow() {
    const std::size_t threads = testing::Threads();
    bool closedWhileStopped = false;
    {
        StoppedProcess server(static_cast<pid_t>(server_.processId()));
        QVERIFY(server.Stopped());
        ProgramState state;
        auto window = std::make_unique<MainWindow>(state);
        window->show();
        window->编辑框1->setText(QStringLiteral("M5,M6,M7,"));
        window->按钮2->click();
        QVERIFY2(!server.WaitedOut(), "the first click waited for the stopped server");
        window->按钮2->click();
        QVERIFY2(!server.WaitedOut(), "the second click waited for the stopped server");
        window.reset(); // the speaker goes with the window
        closedWhileStopped = !server.WaitedOut();
    }
    QVERIFY2(closedWhileStopped, "closing the window waited for the stopped server");
    // The players left behind end once the server answers.
    QTRY_VERIFY_WITH_TIMEOUT(testing::Threads() <= threads, 60000);
}

QTEST_MAIN(TstSound)
#include "tst_sound.moc"
