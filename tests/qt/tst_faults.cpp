#include "BoardSupport.h"
#include "MainWindow.h"
#include "program/ProgramState.h"
#include "serial/SerialLink.h"

#include <QLabel>
#include <QPushButton>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>

#include <signal.h>

using namespace horavox;
using namespace horavox::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the window does when the board misbehaves: a process whose window is closed during
// a flood. The link-level faults are tested on the core.
class TstFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void closeDuringFlood();
    void endedBySignal_data();
    void endedBySignal();
    void connectWhileAnotherProgramHoldsTheLockFolder();

private:
    std::unique_ptr<TempPortDir> dir_;
};

void TstFaults::initTestCase() {
    dir_ = std::make_unique<TempPortDir>();
}

void TstFaults::closeDuringFlood() {
    PtyBoard board(dir_->Path(), 19);
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HORAVOX_PORT_DIR", QString::fromStdString(dir_->Path()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    probe.setProcessEnvironment(env);
    Flood flood(board);
    probe.start(HORAVOX_WINDOW_PROBE, {"close-on-request"});
    QVERIFY(probe.waitForStarted(10000));
    auto readLine = [&probe] {
        const auto deadline = Clock::now() + 30s;
        while (!probe.canReadLine() && probe.state() == QProcess::Running &&
               Clock::now() < deadline)
            probe.waitForReadyRead(100);
        return probe.readLine().trimmed();
    };
    QCOMPARE(readLine(), QByteArray("connected"));
    // The window has taken several slices of the flood, and its link's queue holds more
    // than a slice it has not delivered yet: it has fallen behind.
    QCOMPARE(readLine(), QByteArray("flooded"));
    // The flood goes on until the process has ended: the window takes the close request
    // in the middle of it (the waits are only bounds against hanging; the benchmarks time
    // the answer).
    probe.write("close\n");
    QVERIFY(probe.waitForFinished(30000));
    flood.Stop();
    const QList<QByteArray> words = readLine().split(' ');
    QCOMPARE(words.size(), 3);
    QCOMPARE(words[0], QByteArray("closing"));
    const QByteArray errors = probe.readAllStandardError();
    QVERIFY2(!errors.contains("Sanitizer") && !errors.contains("runtime error"),
             errors.constData());
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(words[2], QByteArray("open"));
    QVERIFY(words[1].toLongLong() > 0);
}

void TstFaults::endedBySignal_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM (the session ends)") << SIGTERM;
    QTest::newRow("SIGHUP (the terminal closes)") << SIGHUP;
    QTest::newRow("SIGINT (Ctrl+C)") << SIGINT;
}

// Ended from outside, the window closes as by its close box: the port and its lock file are
// given back, and the process says it ended well.
void TstFaults::endedBySignal() {
    QFETCH(int, signal);
    PtyBoard board(dir_->Path(), 19);
    const std::string lockFile = LockFileOf(board.SlavePath());
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HORAVOX_PORT_DIR", QString::fromStdString(dir_->Path()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    probe.setProcessEnvironment(env);
    probe.start(HORAVOX_WINDOW_PROBE, {"until-signal"});
    QVERIFY(probe.waitForStarted(10000));
    const auto deadline = Clock::now() + 30s;
    while (!probe.canReadLine() && probe.state() == QProcess::Running && Clock::now() < deadline)
        probe.waitForReadyRead(100);
    QCOMPARE(probe.readLine().trimmed(), QByteArray("connected open"));
    QCOMPARE(LockFilePid(lockFile), static_cast<long>(probe.processId()));

    QCOMPARE(::kill(static_cast<pid_t>(probe.processId()), signal), 0);
    QVERIFY(probe.waitForFinished(10000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    QVERIFY(!std::filesystem::exists(lockFile));
    // The port is free again: another link takes it at once.
    PortSetup ports;
    ports.portDir = dir_->Path();
    SerialLink other({}, ports);
    other.SetPortNumber(19);
    QVERIFY(other.Open());
}

// Any program of any user may hold a lock on the shared lock folder for as long as it likes:
// 连接 does not wait for it, and the port opens and shows the board's reports.
void TstFaults::connectWhileAnotherProgramHoldsTheLockFolder() {
    PtyBoard board(dir_->Path(), 19);
    FolderFlockHolder holder(LockDirectory());
    QVERIFY(holder.Held());
    ProgramState state;
    state.pause = [](std::chrono::milliseconds) {};
    state.ports.portDir = dir_->Path();
    MainWindow window(state);
    window.ShowCentred();
    QTest::mouseClick(window.按钮1, Qt::LeftButton);
    // 连接 went on without the guard: the other program holds it still.
    QVERIFY(holder.Held());
    QVERIFY(window.端口1->IsOpen());
    QVERIFY(board.Send(TimeBytes(12, 34)));
    QTRY_COMPARE_WITH_TIMEOUT(window.标签4->text(), QStringLiteral("12:34"), 10000);
}

QTEST_MAIN(TstFaults)
#include "tst_faults.moc"
