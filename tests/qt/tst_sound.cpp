// 测试音乐 with no board: the melody comes out of the computer's speakers, here a PulseAudio
// null sink started by the test and recorded from its monitor, while the window keeps
// answering.

#include "MainWindow.h"
#include "Pitch.h"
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

#include <csignal>
#include <cstdint>
#include <cstring>
#include <span>

#include <sys/prctl.h>
#include <vector>

using namespace horavox;
using namespace horavox::testing;

class TstSound : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void testButtonSoundsTheMelodyWithoutABoard();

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
    QProcess recorder;
    EndWithTheTest(recorder);
    recorder.start(QStringLiteral("parec"), {"--device=horavox_test.monitor", "--raw",
                                             "--format=s16le", "--rate=22050", "--channels=1"});
    QVERIFY(recorder.waitForStarted(5000));
    QByteArray raw;
    connect(&recorder, &QProcess::readyReadStandardOutput, this,
            [&] { raw += recorder.readAllStandardOutput(); });

    ProgramState state;
    MainWindow window(state);
    window.show();
    // Twenty notes, 10 s on the board's pace: M5 (G5, 783.99 Hz) first.
    window.编辑框1->setText(QStringLiteral("M5,") + QStringLiteral("L1,").repeated(19));
    QSignalSpy ticks(window.时钟1, &QTimer::timeout);
    QElapsedTimer clock;
    clock.start();
    window.按钮2->click();
    // The click returns long before the melody is over, and nothing reached the chime.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(state.lastChimeHour, 0);

    // The first note is heard, at its pitch, while the window's timer keeps ticking.
    std::vector<std::int16_t> samples;
    QTRY_VERIFY_WITH_TIMEOUT(
        (samples = Samples(raw), FirstSound(samples) + kRate / 2 < samples.size()), 15000);
    const std::size_t start = FirstSound(samples);
    // The middle of the first 500 ms note, clear of its fades.
    const double pitch =
        PitchOf(std::span(samples).subspan(start + kRate / 20, kRate * 2 / 5), kRate);
    QVERIFY2(qAbs(pitch - 783.99) < 783.99 * 0.005, qPrintable(QString::number(pitch)));
    QVERIFY2(ticks.count() >= 3, qPrintable(QString::number(ticks.count())));
    QVERIFY(window.isVisible());
    recorder.kill();
    recorder.waitForFinished(5000);
}

QTEST_MAIN(TstSound)
#include "tst_sound.moc"
