/*
 * Checks StreamCheck, which compares bytes fed to it in pieces of any size against the stream that
 * was sent, using testPattern output as that stream. A whole stream must read as exact however it
 * is split, skipped stretches must show as ordered gaps, and bytes that cannot be placed in the
 * sent stream must make it corrupt.
 */
#include "StreamCheck.h"
#include "TestPattern.h"

#include <QTest>

class tst_StreamCheck : public QObject
{
    Q_OBJECT

private slots:
    void patternIsRepeatable();
    void wholeStreamInPieces_data();
    void wholeStreamInPieces();
    void lostStretchesLeaveOrderedGaps();
    void foreignBytesAreCorrupt();
    void shortUnplacedTailIsCorrupt();
    void extraBytesPastTheEndAreCorrupt();
};

void tst_StreamCheck::patternIsRepeatable()
{
    // The pattern depends only on its arguments: a longer one starts with the shorter, and a
    // different second argument gives other bytes.
    QCOMPARE(testPattern(1000), testPattern(1000));
    QCOMPARE(testPattern(1003).left(1000), testPattern(1000));
    QVERIFY(testPattern(1000, 2) != testPattern(1000, 1));
}

void tst_StreamCheck::wholeStreamInPieces_data()
{
    QTest::addColumn<int>("piece");
    QTest::newRow("one byte at a time") << 1;
    QTest::newRow("odd pieces") << 7;
    QTest::newRow("terminal-sized pieces") << 4095;
    QTest::newRow("all at once") << 100000;
}

void tst_StreamCheck::wholeStreamInPieces()
{
    QFETCH(int, piece);
    const QByteArray sent = testPattern(100000);
    StreamCheck check(sent);
    for (qsizetype at = 0; at < sent.size(); at += piece)
        check.feed(QByteArrayView(sent).sliced(at, qMin<qsizetype>(piece, sent.size() - at)));
    QVERIFY(check.complete());
    QCOMPARE(check.received(), sent.size());
    QCOMPARE(check.verdict(), QStringLiteral("exact"));
}

void tst_StreamCheck::lostStretchesLeaveOrderedGaps()
{
    const QByteArray sent = testPattern(50000);
    StreamCheck check(sent);
    check.feed(sent.left(10000));
    QVERIFY(check.exactPrefix());
    // Skips 10000 to 12000 and then 20000 to 30000, giving two gaps of 2000 and 10000 bytes; the
    // last stretch comes in two pieces, and the gap before it is still counted once.
    check.feed(sent.sliced(12000, 8000));
    check.feed(sent.sliced(30000, 5));
    check.feed(sent.sliced(30005));
    QVERIFY(!check.exactPrefix());
    QVERIFY(!check.corrupt());
    QCOMPARE(check.gaps(), 2);
    QCOMPARE(check.missing(), 2000 + 10000);
    QCOMPARE(check.position(), sent.size());
    QCOMPARE(check.verdict(), QStringLiteral("gaps"));
}

void tst_StreamCheck::foreignBytesAreCorrupt()
{
    const QByteArray sent = testPattern(5000);
    StreamCheck check(sent);
    check.feed(sent.left(100));
    check.feed(QByteArray(64, 'x'));
    QVERIFY(check.corrupt());
    QCOMPARE(check.verdict(), QStringLiteral("corrupt"));
}

void tst_StreamCheck::shortUnplacedTailIsCorrupt()
{
    const QByteArray sent = testPattern(5000);
    StreamCheck check(sent);
    check.feed(sent.left(100));
    // Two bytes are too few to place, so they count as corrupt and the position stays at 100.
    check.feed(QByteArray("\x00\x01", 2));
    QVERIFY(check.corrupt());
    QCOMPARE(check.position(), 100);
}

void tst_StreamCheck::extraBytesPastTheEndAreCorrupt()
{
    const QByteArray sent = testPattern(300);
    StreamCheck check(sent);
    // The whole stream followed by 20 of its own bytes: the extra bytes make it corrupt, and
    // complete() is then false.
    check.feed(sent + sent.left(20));
    QVERIFY(check.corrupt());
    QVERIFY(!check.complete());
}

QTEST_GUILESS_MAIN(tst_StreamCheck)
#include "tst_StreamCheck.moc"
