#include "Cp936.h"
#include "Cp936Cases.h"

#include <QTest>

#include <string>

using namespace horavox;

// Between the widgets' Unicode and the program's code page 936 bytes. Every character keeps
// a place of its own in the bytes: what the code page cannot hold becomes "?", also the
// characters an encoder would otherwise drop without a trace (a number typed with a
// zero-width space in it would silently read as another number).
class TstCp936 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void vanishingCharacters_data();
    void vanishingCharacters();
    void sameAsWindows_data();
    void sameAsWindows();
    void codecKeptOpen();
};

void TstCp936::initTestCase() {
    QVERIFY2(Cp936Codec().IsValid(), "this system has no code page 936 converter");
}

void TstCp936::roundTrip_data() {
    QTest::addColumn<QString>("unicode");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QStringLiteral("L1,L2,") << QByteArray("L1,L2,");
    QTest::newRow("degree sign") << QStringLiteral("25.6℃") << QByteArray("25.6\xA1\xE6");
    QTest::newRow("full-width digit") << QStringLiteral("１９") << QByteArray("\xA3\xB1\xA3\xB9");
    QTest::newRow("full-width comma") << QStringLiteral("L1，L2") << QByteArray("L1\xA3\xACL2");
    QTest::newRow("ideographic space") << QStringLiteral("\u3000") << QByteArray("\xA1\xA1");
    QTest::newRow("chinese") << QStringLiteral("请连接设备")
                             << QByteArray("\xC7\xEB\xC1\xAC\xBD\xD3\xC9\xE8\xB1\xB8");
    QTest::newRow("euro is one byte") << QStringLiteral("€") << QByteArray("\x80");
    QTest::newRow("emoji becomes ?") << QStringLiteral("a\U0001F600b") << QByteArray("a?b");
    QTest::newRow("copyright sign") << QStringLiteral("©") << QByteArray("?");
    QTest::newRow("lone surrogate")
        << QString(QChar(0xD800)) + QStringLiteral("x") << QByteArray("?x");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TstCp936::roundTrip() {
    QFETCH(QString, unicode);
    QFETCH(QByteArray, bytes);
    const Text encoded = ToCp936(unicode);
    QCOMPARE(QByteArray::fromStdString(encoded), bytes);
    if (!bytes.contains('?'))
        QCOMPARE(FromCp936(encoded), unicode);
}

void TstCp936::vanishingCharacters_data() {
    QTest::addColumn<QString>("unicode");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("zero-width space") << QStringLiteral("1\u200B9") << QByteArray("1?9");
    QTest::newRow("byte order mark") << QStringLiteral("\uFEFF19") << QByteArray("?19");
    QTest::newRow("soft hyphen") << QStringLiteral("9\u00AD6") << QByteArray("9?6");
    QTest::newRow("variation selector") << QStringLiteral("L\uFE0F,") << QByteArray("L?,");
    QTest::newRow("supplementary variation selector")
        << QStringLiteral("L\U000E0100,") << QByteArray("L?,");
    QTest::newRow("word joiner") << QStringLiteral("L1\u2060,") << QByteArray("L1?,");
    QTest::newRow("lone high surrogate at the end")
        << QStringLiteral("19") + QChar(0xD800) << QByteArray("19?");
    QTest::newRow("lone low surrogate")
        << QString(QChar(0xDC00)) + QStringLiteral("19") << QByteArray("?19");
    QTest::newRow("two high surrogates")
        << QString(QChar(0xD800)) + QChar(0xD801) + QStringLiteral("7") << QByteArray("??7");
    // A character beside an ignorable one keeps its own bytes.
    QTest::newRow("chinese and joiner")
        << QStringLiteral("端\u200D口") << QByteArray("\xB6\xCB?\xBF\xDA");
}

void TstCp936::vanishingCharacters() {
    QFETCH(QString, unicode);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QByteArray::fromStdString(ToCp936(unicode)), bytes);
    Cp936Codec codec;
    QCOMPARE(QByteArray::fromStdString(codec.Encode(unicode)), bytes);
}

void TstCp936::sameAsWindows_data() {
    QTest::addColumn<QString>("unicode");
    QTest::addColumn<QByteArray>("bytes");
    for (const test::Cp936Case& c : test::kCp936Cases) {
        // The units as they are (QString::fromUtf16 would take a leading U+FEFF for a byte
        // order mark and drop it).
        const auto length = static_cast<qsizetype>(std::char_traits<char16_t>::length(c.unicode));
        QTest::newRow(c.name) << QString(reinterpret_cast<const QChar*>(c.unicode), length)
                              << QByteArray(c.bytes);
    }
}

void TstCp936::sameAsWindows() {
    // The table the Windows window's converter is tested with (win32_frontend).
    QFETCH(QString, unicode);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QByteArray::fromStdString(ToCp936(unicode)), bytes);
}

void TstCp936::codecKeptOpen() {
    // The converters are kept between calls: no state may leak from one text to the next.
    Cp936Codec codec;
    const QString chinese = QStringLiteral("请连接设备");
    const Text bytes = "\xC7\xEB\xC1\xAC\xBD\xD3\xC9\xE8\xB1\xB8";
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(QByteArray::fromStdString(codec.Encode(chinese)),
                 QByteArray::fromStdString(bytes));
        QCOMPARE(codec.Decode(bytes), chinese);
    }
    // A lead byte cut off at the end of one text is dropped, and does not take the next text's
    // first byte with it.
    QCOMPARE(codec.Decode("1\xC7"), QStringLiteral("1"));
    QCOMPARE(codec.Decode("19"), QStringLiteral("19"));
}

QTEST_MAIN(TstCp936)
#include "tst_cp936.moc"
