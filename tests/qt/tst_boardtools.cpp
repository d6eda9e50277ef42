/*
 * Unit tests for the virtual board's parts, each called directly with no pty or process in
 * between. Most slots are data-driven. A *_data slot adds columns and rows, and Qt runs the slot
 * of the same name once per row, which reads its row through QFETCH. Refused input is marked in
 * the rows by -1, an empty result or an expected error prefix, so one slot checks both accepted
 * and refused cases. Status bytes are checked against the program's own DeviceClock decoder, so
 * the board and the program agree on the wire format.
 */
#include "BoardClock.h"
#include "BoardOptions.h"
#include "Nmea.h"
#include "NoteLog.h"
#include "UartLine.h"
#include "Wav.h"
#include "WavTestSupport.h"
#include "board/DeviceClock.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace horavox;
using namespace horavox::board;
using namespace horavox::testing;
using namespace std::chrono_literals;

// The virtual board's parts without its pty: what it reports, how it names and times the
// codes it hears, how it sounds them, and its command line.
class TstBoardTools : public QObject {
    Q_OBJECT
private slots:
    void timeOfDay_data();
    void timeOfDay();
    void temperature_data();
    void temperature();
    void statusBytesReadBackByTheProgram_data();
    void statusBytesReadBackByTheProgram();
    void clockRuns_data();
    void clockRuns();
    void noteNamesAndPitches_data();
    void noteNamesAndPitches();
    void codesFromBytesAndMelodies();
    void logLines();
    void wavFileRoundTrip();
    void wavPaths_data();
    void wavPaths();
    void options_data();
    void options();
    void helpNamesEveryOption();
    void lineAtAnotherBaud_data();
    void lineAtAnotherBaud();
    void anotherDevicesSentence();
};

// Hours take one or two digits, minutes and seconds exactly two, and seconds may be left out;
// 06:59:55 gives 6*3600+59*60+55 = 25195, the same start the options test expects.
void TstBoardTools::timeOfDay_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("second"); // -1: refused
    QTest::newRow("HH:MM:SS") << "06:59:55" << 6 * 3600 + 59 * 60 + 55;
    QTest::newRow("HH:MM") << "20:00" << 20 * 3600;
    QTest::newRow("one-digit hour") << "7:05" << 7 * 3600 + 5 * 60;
    QTest::newRow("midnight") << "00:00:00" << 0;
    QTest::newRow("last second") << "23:59:59" << kSecondsPerDay - 1;
    QTest::newRow("hour 24") << "24:00" << -1;
    QTest::newRow("minute 60") << "12:60" << -1;
    QTest::newRow("second 60") << "12:00:60" << -1;
    QTest::newRow("one-digit minute") << "12:5" << -1;
    QTest::newRow("hour only") << "12" << -1;
    QTest::newRow("trailing colon") << "12:05:" << -1;
    QTest::newRow("too many fields") << "12:00:00:00" << -1;
    QTest::newRow("sign") << "-1:00" << -1;
    QTest::newRow("three-digit hour") << "012:00" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TstBoardTools::timeOfDay() {
    QFETCH(QString, text);
    QFETCH(int, second);
    const auto parsed = ParseTimeOfDay(text.toStdString());
    // value_or(-1) lets one column hold both outcomes, since no accepted text maps to a negative
    // second.
    QCOMPARE(parsed.value_or(-1), second);
    // Formatting an accepted second and parsing it again must give the same second, so the
    // formatter writes a form the parser takes.
    if (parsed)
        QCOMPARE(ParseTimeOfDay(FormatTimeOfDay(*parsed)).value_or(-1), second);
}

// Temperatures are held in tenths of a degree, with two whole digits and one decimal at most, so 0
// to 999; "5" becomes 50 and is shown zero-padded as 05.0.
void TstBoardTools::temperature_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tenths"); // -1: refused
    QTest::addColumn<QString>("shown");
    QTest::newRow("one decimal") << "25.6" << 256 << "25.6";
    QTest::newRow("whole") << "5" << 50 << "05.0";
    QTest::newRow("zero") << "0" << 0 << "00.0";
    QTest::newRow("highest") << "99.9" << 999 << "99.9";
    QTest::newRow("three digits") << "100" << -1 << "";
    QTest::newRow("two decimals") << "25.65" << -1 << "";
    QTest::newRow("negative") << "-1" << -1 << "";
    QTest::newRow("no decimal after point") << "25." << -1 << "";
    QTest::newRow("no whole part") << ".5" << -1 << "";
    QTest::newRow("word") << "warm" << -1 << "";
}

void TstBoardTools::temperature() {
    QFETCH(QString, text);
    QFETCH(int, tenths);
    QFETCH(QString, shown);
    const auto parsed = ParseTemperature(text.toStdString());
    QCOMPARE(parsed.value_or(-1), tenths);
    if (parsed)
        QCOMPARE(QString::fromStdString(FormatTemperature(*parsed)), shown);
}

// Each row gives the seven bytes expected for one second of the day and one temperature, then what
// the decoder shows; 23:59:59 shows as 23:59, so seconds never reach the display.
void TstBoardTools::statusBytesReadBackByTheProgram_data() {
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("tenths");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("time");
    QTest::addColumn<QByteArray>("temperature");
    QTest::newRow("before seven") << 6 * 3600 + 59 * 60 + 55 << 256
                                  << QByteArray::fromHex("02152630465569") << QByteArray("06:59")
                                  << QByteArray("25.6");
    QTest::newRow("full hour") << 20 * 3600 << 999 << QByteArray::fromHex("09192932405060")
                               << QByteArray("20:00") << QByteArray("99.9");
    QTest::newRow("midnight, 0 degrees") << 0 << 0 << QByteArray::fromHex("00102030405060")
                                         << QByteArray("00:00") << QByteArray("00.0");
    QTest::newRow("seconds are not reported")
        << 23 * 3600 + 59 * 60 + 59 << 5 << QByteArray::fromHex("00102532435569")
        << QByteArray("23:59") << QByteArray("00.5");
}

// The bytes the board sends decode, in the program's own decoder, to the time and
// temperature it was told to show.
void TstBoardTools::statusBytesReadBackByTheProgram() {
    QFETCH(int, second);
    QFETCH(int, tenths);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, time);
    QFETCH(QByteArray, temperature);
    const auto sent = StatusBytes(second, tenths);
    // The sent bytes are compared raw before decoding, so the wire format is pinned as well as
    // what it means.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(sent.data()), 7), bytes);
    DeviceClock clock;
    // Bytes go into the decoder one at a time, in the order they would arrive off the line.
    for (std::uint8_t b : sent)
        StoreStatusByte(clock, b);
    QCOMPARE(QByteArray::fromStdString(TimeText(clock)), time);
    // TemperatureText puts two more bytes after the digits, so the row's text gets the same two
    // bytes before comparing.
    QCOMPARE(QByteArray::fromStdString(TemperatureText(clock)), temperature + "\xA1\xE6");
}

// The shown second is the start plus elapsed time times speed, truncated to whole seconds and
// wrapped at midnight: at speed 86400, 1500 ms is 129600 s, and 21600 + 129600 = 151200, less a
// day of 86400, is 64800, that is 18:00:00.
void TstBoardTools::clockRuns_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<QString>("shows");
    QTest::newRow("at start") << "06:59:55" << 1.0 << 0 << "06:59:55";
    QTest::newRow("just before the hour") << "06:59:55" << 1.0 << 4999 << "06:59:59";
    QTest::newRow("the hour") << "06:59:55" << 1.0 << 5000 << "07:00:00";
    QTest::newRow("past midnight") << "23:59:59" << 1.0 << 1000 << "00:00:00";
    QTest::newRow("a minute per second") << "06:00" << 60.0 << 1000 << "06:01:00";
    // 1999 ms at half speed is 999.5 ms on the board, still inside second 0, so the time is cut
    // down rather than rounded.
    QTest::newRow("half speed") << "06:00" << 0.5 << 1999 << "06:00:00";
    QTest::newRow("half speed, two seconds") << "06:00" << 0.5 << 2000 << "06:00:01";
    QTest::newRow("days go by") << "06:00" << 86400.0 << 1500 << "18:00:00";
}

void TstBoardTools::clockRuns() {
    QFETCH(QString, start);
    QFETCH(double, speed);
    QFETCH(int, elapsedMs);
    QFETCH(QString, shows);
    // Every row's start is valid text, so the parse result is dereferenced without a check.
    const BoardClock clock(*ParseTimeOfDay(start.toStdString()), speed);
    QCOMPARE(QString::fromStdString(
                 FormatTimeOfDay(clock.SecondOfDay(std::chrono::milliseconds(elapsedMs)))),
             shows);
}

// Codes 1 to 21 run in three groups of seven, L then M then H, so 8 is M1 and 15 is H1; 0 names
// the end of a melody, and any code outside 0 to 21, the largest int included, is ? at 0 Hz.
void TstBoardTools::noteNamesAndPitches_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("hz");
    QTest::newRow("0") << 0 << "end" << 0.0;
    QTest::newRow("L1 = C4") << 1 << "L1" << 261.63;
    QTest::newRow("L6 = A4") << 6 << "L6" << 440.0;
    QTest::newRow("L7 = B4") << 7 << "L7" << 493.88;
    QTest::newRow("M1 = C5") << 8 << "M1" << 523.25;
    QTest::newRow("M3 = E5") << 10 << "M3" << 659.26;
    QTest::newRow("M4 = F5") << 11 << "M4" << 698.46;
    QTest::newRow("M7 = B5") << 14 << "M7" << 987.77;
    QTest::newRow("H1 = C6") << 15 << "H1" << 1046.50;
    QTest::newRow("H7 = B6") << 21 << "H7" << 1975.53;
    QTest::newRow("22") << 22 << "?" << 0.0;
    QTest::newRow("-1") << -1 << "?" << 0.0;
    QTest::newRow("largest") << 2147483647 << "?" << 0.0;
}

void TstBoardTools::noteNamesAndPitches() {
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(double, hz);
    QCOMPARE(QString::fromStdString(NoteName(code)), name);
    // The rows hold pitches rounded to two decimals, hence the 0.01 Hz tolerance.
    QVERIFY2(std::abs(NoteFrequency(code) - hz) < 0.01,
             qPrintable(QString::number(NoteFrequency(code), 'f', 3)));
}

// Codes are cut every four bytes whatever the chunks they came in, least significant byte
// first and signed; a 0 closes a melody and the next code starts another.
void TstBoardTools::codesFromBytesAndMelodies() {
    NoteLog log;
    const NoteLog::Clock::time_point t0{};
    // Read four bytes at a time, least significant first and signed, these give the codes listed
    // below, for example ff ff ff fe as -2 and 00 00 00 15 as 21.
    const QByteArray wire = QByteArray::fromHex("01000000"
                                                "09000000"
                                                "00000000"
                                                "00000000"
                                                "feffffff"
                                                "15000000"
                                                "00000000"
                                                "05000000");
    std::vector<NoteLog::Note> notes;
    std::vector<NoteLog::Melody> melodies;
    for (qsizetype i = 0; i < wire.size(); ++i) {
        // A code arrives every 500 ms, its bytes 1 ms apart; the time is its first byte's.
        const auto at = t0 + 500ms * (i / 4) + 1ms * (i % 4);
        const auto event = log.Add(static_cast<std::uint8_t>(wire[i]), at);
        // Only the fourth byte of each group completes a code, so an event comes back exactly when
        // i % 4 is 3.
        QCOMPARE(event.has_value(), i % 4 == 3);
        if (!event)
            continue;
        // Every event carries its note, and a melody only when that note is a 0 that closes one.
        QVERIFY(event->note);
        notes.push_back(*event->note);
        if (event->melody)
            melodies.push_back(*event->melody);
    }
    QCOMPARE(notes.size(), std::size_t{8});
    const std::int32_t codes[] = {1, 9, 0, 0, -2, 21, 0, 5};
    // sinceStart counts from the first code of the current melody: the first 0 closes melody 1 at
    // 1000 ms, the second 0 opens and closes melody 2 at once and so reads 0 ms, as does -2, which
    // opens melody 3.
    const NoteLog::Clock::duration since[] = {0ms, 500ms, 1000ms, 0ms, 0ms, 500ms, 1000ms, 0ms};
    for (std::size_t i = 0; i < notes.size(); ++i) {
        QCOMPARE(notes[i].code, codes[i]);
        QCOMPARE(notes[i].sinceStart, since[i]);
    }
    QCOMPARE(melodies.size(), std::size_t{3});
    QCOMPARE(melodies[0].notes, (std::vector<std::int32_t>{1, 9}));
    // A melody's length runs from its first code to its closing 0, here from 0 to 1000 ms, and its
    // notes leave that 0 out.
    QCOMPARE(melodies[0].length, NoteLog::Clock::duration(1000ms));
    QCOMPARE(melodies[1].notes, std::vector<std::int32_t>{}); // a melody of no notes
    QCOMPARE(melodies[2].notes, (std::vector<std::int32_t>{-2, 21}));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(melodies[static_cast<std::size_t>(i)].number, i + 1);
        QVERIFY(melodies[static_cast<std::size_t>(i)].finished);
    }
    // The last 5 has no closing 0, so it stays open as melody 4, which Unfinished reports while
    // its finished flag is still false.
    const auto unfinished = log.Unfinished();
    QVERIFY(unfinished);
    QCOMPARE(unfinished->number, 4);
    QCOMPARE(unfinished->notes, std::vector<std::int32_t>{5});
    QVERIFY(!unfinished->finished);
    // Half a code is not a note.
    QVERIFY(!log.Add(0, t0 + 5s));
    QVERIFY(!log.Add(0, t0 + 5s));
}

// The lines scripts and tests read.
void TstBoardTools::logLines() {
    // Seconds are printed with three decimals from milliseconds, 10502 ms as 10.502, and a code
    // without a name takes ?.
    QCOMPARE(FormatNote({1, 0ms}), std::string("note 0.000 1 L1"));
    QCOMPARE(FormatNote({0, 10502ms}), std::string("note 10.502 0 end"));
    QCOMPARE(FormatNote({-7, 1500ms}), std::string("note 1.500 -7 ?"));
    // The notes count is the size of the notes vector, 21 here, and a melody that is not finished
    // ends with the word unfinished.
    QCOMPARE(FormatMelody({1, std::vector<std::int32_t>(21, 1), 10502ms, true}),
             std::string("melody 1 notes 21 seconds 10.502"));
    QCOMPARE(FormatMelody({2, {3}, 0ms, false}),
             std::string("melody 2 notes 1 seconds 0.000 unfinished"));
    // A new log has no melody in progress.
    QVERIFY(NoteLog().Unfinished() == std::nullopt);
}

void TstBoardTools::wavFileRoundTrip() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Code 8 then the closing 0 make a short melody, whose samples must come back unchanged from
    // the file along with its header fields.
    const auto samples = RenderMelody({8, 0});
    const QString path = dir.filePath(QStringLiteral("m.wav"));
    QVERIFY(WriteWav(path.toStdString(), samples));
    const WavData wav = ReadWav(path);
    QVERIFY(wav.ok);
    QCOMPARE(wav.format, 1);
    QCOMPARE(wav.channels, 1);
    QCOMPARE(wav.sampleRate, kWavSampleRate);
    QCOMPARE(wav.bitsPerSample, 16);
    QCOMPARE(wav.samples, samples);
    // No melody: a valid file without samples.
    QVERIFY(WriteWav(path.toStdString(), {}));
    QVERIFY(ReadWav(path).ok);
    QVERIFY(ReadWav(path).samples.empty());
    // Writing into a folder that does not exist makes WriteWav return false.
    QVERIFY(!WriteWav(dir.filePath(QStringLiteral("no/such/folder.wav")).toStdString(), samples));
}

// Number 1 keeps the path as given; a later number is put as -N before the last extension of the
// file name, so a dot in a folder name or the leading dot of a hidden file is not treated as one.
void TstBoardTools::wavPaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("result");
    QTest::newRow("first") << "chime.wav" << 1 << "chime.wav";
    QTest::newRow("second") << "chime.wav" << 2 << "chime-2.wav";
    QTest::newRow("last extension only") << "out/a.tar.wav" << 12 << "out/a.tar-12.wav";
    QTest::newRow("dot in the folder") << "/tmp/a.b/chime" << 3 << "/tmp/a.b/chime-3";
    QTest::newRow("hidden file") << ".chime" << 2 << ".chime-2";
    QTest::newRow("hidden file in a folder") << "x/.chime" << 2 << "x/.chime-2";
}

void TstBoardTools::wavPaths() {
    QFETCH(QString, path);
    QFETCH(int, number);
    QFETCH(QString, result);
    QCOMPARE(QString::fromStdString(WavPathFor(path.toStdString(), number)), result);
}

void TstBoardTools::options_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");   // empty: accepted
    QTest::addColumn<QString>("summary"); // the fields parsed
    // An empty dir or wav leaves two spaces in a row, - marks an unset start or line baud, and
    // temp 256 means 25.6 degrees in tenths.
    const QString defaults =
        "port 19 dir  start - speed 1 temp 256 interval 1000 wav  line - nmea 0 help 0";
    QTest::newRow("none") << QStringList{} << "" << defaults;
    // start 06:59:55 parses to 25195 seconds, and temp 30.1 to 301 tenths.
    QTest::newRow("all") << QStringList{"--port",     "5",       "--dir", "/x",     "--start",
                                        "06:59:55",   "--speed", "2.5",   "--temp", "30.1",
                                        "--interval", "200",     "--wav", "a.wav"}
                         << ""
                         << "port 5 dir /x start 25195 speed 2.5 temp 301 interval 200 wav a.wav "
                            "line - nmea 0 help 0";
    // Options also take the name=value form, and 6:00 becomes 21600 seconds.
    QTest::newRow("name=value") << QStringList{"--port=7", "--start=6:00"} << ""
                                << "port 7 dir  start 21600 speed 1 temp 256 interval 1000 wav  "
                                   "line - nmea 0 help 0";
    QTest::newRow("help") << QStringList{"--help"} << ""
                          << "port 19 dir  start - speed 1 temp 256 interval 1000 wav  line - "
                             "nmea 0 help 1";
    QTest::newRow("another baud") << QStringList{"--line-baud", "115200"} << ""
                                  << "port 19 dir  start - speed 1 temp 256 interval 1000 wav  "
                                     "line 115200 nmea 0 help 0";
    QTest::newRow("the program's baud") << QStringList{"--line-baud=follow", "--nmea"} << ""
                                        << "port 19 dir  start - speed 1 temp 256 interval "
                                           "1000 wav  line follow nmea 1 help 0";
    // Error rows are matched by prefix only, so the wording after expected may change without
    // breaking them.
    QTest::newRow("baud 10") << QStringList{"--line-baud", "10"} << "--line-baud 10: expected"
                             << "";
    QTest::newRow("nmea with value") << QStringList{"--nmea=yes"} << "--nmea takes no value"
                                     << "";
    QTest::newRow("port 0") << QStringList{"--port", "0"} << "--port 0: expected"
                            << "";
    QTest::newRow("port word") << QStringList{"--port", "x"} << "--port x: expected"
                               << "";
    QTest::newRow("speed 0") << QStringList{"--speed", "0"} << "--speed 0: expected"
                             << "";
    QTest::newRow("speed inf") << QStringList{"--speed", "inf"} << "--speed inf: expected"
                               << "";
    QTest::newRow("interval 5") << QStringList{"--interval", "5"} << "--interval 5: expected"
                                << "";
    QTest::newRow("temp 100") << QStringList{"--temp", "100"} << "--temp 100: expected"
                              << "";
    QTest::newRow("bad start") << QStringList{"--start", "7"} << "--start 7: expected"
                               << "";
    // --dir= gives an empty value, which is refused as a value, while --wav at the end has no
    // value at all and fails with another message.
    QTest::newRow("empty dir") << QStringList{"--dir="} << "--dir : expected"
                               << "";
    QTest::newRow("missing value") << QStringList{"--wav"} << "--wav needs a value"
                                   << "";
    QTest::newRow("unknown") << QStringList{"--loud"} << "unknown option --loud"
                             << "";
    QTest::newRow("positional") << QStringList{"19"} << "unknown option 19"
                                << "";
    QTest::newRow("help with value") << QStringList{"--help=yes"} << "--help takes no value"
                                     << "";
}

void TstBoardTools::options() {
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QFETCH(QString, summary);
    // The list holds only options, with no program name in front, since a bare 19 is reported as
    // an unknown option.
    std::vector<std::string> argv;
    for (const QString& a : args)
        argv.push_back(a.toStdString());
    const ParsedOptions parsed = ParseBoardOptions(argv);
    if (!error.isEmpty()) {
        QVERIFY(!parsed.options);
        QVERIFY2(QString::fromStdString(parsed.error).startsWith(error), parsed.error.c_str());
        return;
    }
    QVERIFY2(parsed.options, parsed.error.c_str());
    const BoardOptions& o = *parsed.options;
    // lineBaud has three states, unset, the kFollowProgramBaud marker or a number, shown as -,
    // follow or the number.
    const QString line = !o.lineBaud                         ? QStringLiteral("-")
                         : *o.lineBaud == kFollowProgramBaud ? QStringLiteral("follow")
                                                             : QString::number(*o.lineBaud);
    // All parsed fields go into one line, so each row checks every field at once; speed is printed
    // in its shortest form, 2.5 or 1.
    const QString got = QStringLiteral("port %1 dir %2 start %3 speed %4 temp %5 interval %6 "
                                       "wav %7 line %8 nmea %9 help %10")
                            .arg(o.port)
                            .arg(QString::fromStdString(o.dir))
                            .arg(o.start ? QString::number(*o.start) : QStringLiteral("-"))
                            .arg(o.speed)
                            .arg(o.temperatureTenths)
                            .arg(o.interval.count())
                            .arg(QString::fromStdString(o.wav))
                            .arg(line)
                            .arg(o.nmea ? 1 : 0)
                            .arg(o.help ? 1 : 0);
    QCOMPARE(got, summary);
}

// The help text is the log format's documentation: it names every option and every line.
void TstBoardTools::helpNamesEveryOption() {
    // Each word is looked up as a plain substring of the usage text, and a failure prints the word
    // that is missing.
    const QString help = QString::fromStdString(BoardUsage());
    for (const char* word :
         {"--port N", "--dir DIR", "--start HH:MM[:SS]", "--speed F", "--temp T", "--interval MS",
          "--wav FILE", "--line-baud N", "--nmea", "--help", "HORAVOX_PORT_DIR=DIR", "line BAUD",
          "nmea $GPRMC", "port COMN", "clock HH:MM:SS temp TT.T bytes", "note S CODE NAME",
          "melody M notes N seconds S", "unfinished", "stopped"})
        QVERIFY2(help.contains(QLatin1String(word)), word);
}

// What a receiver at another rate takes off the board's 9600-baud line, worked out by hand
// from the line's levels: a start bit low, eight data bits least significant first, a high
// stop bit; "!" marks a framing error (a stop bit sampled low).
void TstBoardTools::lineAtAnotherBaud_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("received");
    QTest::newRow("the board's own rate") << QByteArray("\x02\x15\x26") << 9600 << "02 15 26";
    // A bit of the board lasts 12 bits at 115200: its start bit, d0 and the six zeros of
    // 0x02 read as 0x00 with their stop bits low; the one and the stop bit end in 0xF0.
    QTest::newRow("12 times as fast")
        << QByteArray("\x02") << 115200 << "00! 00! F0 00! 00! 00! 00! 00! 00! 00! F0";
    // The start bit's 12 low receiver bits fill one frame of zeros whose stop bit is still low;
    // the two low bits left over begin a second frame whose first data bit is low, then all ones,
    // so 1111 1110 is FE.
    QTest::newRow("12 times as fast, all ones") << QByteArray("\xFF") << 115200 << "00! FE";
    // Twice as fast: the start bit and four zeros, then four zeros and the stop bit.
    QTest::newRow("twice as fast") << QByteArray(1, '\0') << 19200 << "00! 80";
    // Half as fast: the first start bit is sampled on d0 (high), so the receiver starts
    // again at d1 and samples every other bit of the board's: d2, d4, d6, the stop bit, idle.
    QTest::newRow("half as fast") << QByteArray("\x31") << 4800 << "FD";
    // In 0x55 every low bit is followed by a high one, so each start bit found fails its check and
    // no frame is received.
    QTest::newRow("half as fast, every low bit checked high") << QByteArray("\x55") << 4800 << "";
}

// ReceiveAtBaud sends at the board's 9600 and samples at the row's rate; each frame prints as two
// upper-case hex digits, with ! after it for a framing error.
void TstBoardTools::lineAtAnotherBaud() {
    QFETCH(QByteArray, sent);
    QFETCH(int, baud);
    QFETCH(QString, received);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(sent.constData());
    QStringList frames;
    for (const UartFrame& f :
         ReceiveAtBaud({bytes, static_cast<std::size_t>(sent.size())}, 9600, baud))
        frames << QStringLiteral("%1%2")
                      .arg(f.byte, 2, 16, QLatin1Char('0'))
                      .toUpper()
                      .arg(f.framingError ? QStringLiteral("!") : QString());
    QCOMPARE(frames.join(QLatin1Char(' ')), received);
}

// Second 25195 appears as 065955.00 in the time field; the whole sentence is compared, its
// checksum and closing CR LF included.
void TstBoardTools::anotherDevicesSentence() {
    QCOMPARE(
        QString::fromStdString(NmeaSentence(6 * 3600 + 59 * 60 + 55)),
        QStringLiteral("$GPRMC,065955.00,A,3114.5400,N,12128.3000,E,0.00,0.00,131226,,,A*5C\r\n"));
}

// None of these tests create widgets, so the test runs without a QApplication.
QTEST_APPLESS_MAIN(TstBoardTools)
#include "tst_boardtools.moc"
