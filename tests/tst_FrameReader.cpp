/*
 * Tests FrameReader, which takes a byte stream in pieces of any size and returns the frames made
 * by SoakFrame::make, each with its sequence and the bytes skipped just before it. Cut or damaged
 * frames and bytes before any frame become those skipped bytes of the next whole frame. finish
 * handles the end of the stream, and bytes that never became a frame remain as leftover.
 */
#include "FrameReader.h"
#include "SoakFrame.h"
#include "TestPattern.h"

#include <QTest>

namespace
{

QByteArray frame(quint32 sequence, qsizetype size)
{
    // The pattern is seeded with sequence + 1, so frames of equal size still differ in content.
    return SoakFrame::make(sequence, testPattern(size, sequence + 1));
}

QList<quint32> sequences(const QList<FoundFrame> &found)
{
    QList<quint32> numbers;
    for (const FoundFrame &one : found)
        numbers.append(one.sequence);
    return numbers;
}

} // namespace

class tst_FrameReader : public QObject
{
    Q_OBJECT

private slots:
    void frameCarriesItsNumber();
    void framesInPieces_data();
    void framesInPieces();
    void cutFrameIsStray();
    void damagedFrameIsStray();
    void bytesBeforeAnyMagicAreStray();
    void finishFindsFramesBehindACutHeader();
    void finishLeavesAnUnfinishedFrame();
};

void tst_FrameReader::frameCarriesItsNumber()
{
    const QByteArray one = frame(70000, 300);
    QVERIFY(SoakFrame::intact(one));
    // 70000 needs more than 16 bits, so the sequence survives at full width.
    QCOMPARE(SoakFrame::sequence(one), 70000u);
    QCOMPARE(SoakFrame::payloadLength(one), 300);
    QCOMPARE(one.size(), 300 + SoakFrame::Overhead);
    QByteArray changed = one;
    // One flipped bit in the middle of the frame is enough for intact to fail.
    changed[150] = char(changed[150] ^ 1);
    QVERIFY(!SoakFrame::intact(changed));
}

void tst_FrameReader::framesInPieces_data()
{
    QTest::addColumn<int>("piece");
    QTest::newRow("one byte at a time") << 1;
    QTest::newRow("odd pieces") << 7;
    QTest::newRow("all at once") << 100000;
}

void tst_FrameReader::framesInPieces()
{
    QFETCH(int, piece);
    QByteArray stream;
    // Payload sizes run 1, 51, 101 up to 951 bytes, so frames span many pieces of every size
    // tested.
    for (quint32 sequence = 0; sequence < 20; ++sequence)
        stream += frame(sequence, 1 + sequence * 50);
    FrameReader reader;
    QList<FoundFrame> found;
    // Each piece is at most piece bytes; the last is shorter when the stream size is not a
    // multiple of it.
    for (qsizetype at = 0; at < stream.size(); at += piece)
        found += reader.feed(
            QByteArrayView(stream).sliced(at, qMin<qsizetype>(piece, stream.size() - at)));
    found += reader.finish();
    QCOMPARE(found.size(), 20);
    for (quint32 sequence = 0; sequence < 20; ++sequence) {
        QCOMPARE(found.at(sequence).sequence, sequence);
        QCOMPARE(found.at(sequence).frame, frame(sequence, 1 + sequence * 50));
        QVERIFY(found.at(sequence).strayBefore.isEmpty());
    }
    QVERIFY(reader.leftover().isEmpty());
    // received counts every byte fed, frame or not.
    QCOMPARE(reader.received(), stream.size());
}

void tst_FrameReader::cutFrameIsStray()
{
    const QByteArray cut = frame(1, 100).left(20);
    FrameReader reader;
    // The first 20 bytes of frame 1 are followed by the whole frame 2; the reader finds frame 2
    // and reports the cut bytes as skipped before it.
    const QList<FoundFrame> found = reader.feed(frame(0, 100) + cut + frame(2, 200));
    QCOMPARE(sequences(found), (QList<quint32>{0, 2}));
    QCOMPARE(found.at(1).strayBefore, cut);
}

void tst_FrameReader::damagedFrameIsStray()
{
    QByteArray damaged = frame(1, 100);
    // Flipping the high bit of byte 60 spoils frame 1, so all of its bytes are reported as
    // skipped.
    damaged[60] = char(damaged[60] ^ 0x80);
    FrameReader reader;
    const QList<FoundFrame> found = reader.feed(frame(0, 10) + damaged + frame(2, 10));
    QCOMPARE(sequences(found), (QList<quint32>{0, 2}));
    QCOMPARE(found.at(1).strayBefore, damaged);
}

void tst_FrameReader::bytesBeforeAnyMagicAreStray()
{
    FrameReader reader;
    // Bytes before any frame are kept across calls and reported with the first frame that follows.
    QVERIFY(reader.feed("noise, ").isEmpty());
    const QList<FoundFrame> found = reader.feed("more" + frame(0, 10));
    QCOMPARE(sequences(found), QList<quint32>{0});
    QCOMPARE(found.at(0).strayBefore, QByteArray("noise, more"));
}

// A header cut after its length announces more than follows; the whole frame after it is
// found once the stream ends, and the cut header is stray.
void tst_FrameReader::finishFindsFramesBehindACutHeader()
{
    const QByteArray cut = frame(1, 1000).left(30);
    FrameReader reader;
    // The cut header of frame 1 announces a 1000-byte payload, so feed keeps waiting for it and
    // returns only frame 0.
    QCOMPARE(sequences(reader.feed(frame(0, 10) + cut + frame(2, 10))), QList<quint32>{0});
    const QList<FoundFrame> found = reader.finish();
    QCOMPARE(sequences(found), QList<quint32>{2});
    QCOMPARE(found.at(0).strayBefore, cut);
    QVERIFY(reader.leftover().isEmpty());
}

void tst_FrameReader::finishLeavesAnUnfinishedFrame()
{
    const QByteArray cut = frame(1, 100).left(50);
    FrameReader reader;
    QCOMPARE(sequences(reader.feed(frame(0, 10) + cut)), QList<quint32>{0});
    // The first 50 bytes of frame 1 are followed by no other frame, so finish finds nothing and
    // the cut stays as leftover.
    QVERIFY(reader.finish().isEmpty());
    QCOMPARE(reader.leftover(), cut);
}

QTEST_GUILESS_MAIN(tst_FrameReader)
#include "tst_FrameReader.moc"
