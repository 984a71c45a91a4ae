/*
 * Checks ByteQueue, which appendFrom() fills from a QIODevice and take() drains from the front.
 * Bytes must come out in order however the appends and takes cut them, neither call may move more
 * than is asked or more than is there, and the queue must stay usable after clear().
 */
#include "BytePattern.h"
#include "controls/ByteQueue.h"

#include <QBuffer>
#include <QTest>

namespace
{

// Wraps the bytes in a read-only QBuffer so they reach the queue through appendFrom, and returns
// the count it reports.
qint64 appendAll(ByteQueue &queue, QByteArray bytes)
{
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    return queue.appendFrom(device, bytes.size());
}

} // namespace

class tst_ByteQueue : public QObject
{
    Q_OBJECT

private slots:
    void takesInOrderAcrossPieces_data();
    void takesInOrderAcrossPieces();
    void readsNoMoreThanAskedOrThere();
    void clearEmptiesIt();
};

void tst_ByteQueue::takesInOrderAcrossPieces_data()
{
    QTest::addColumn<QList<qsizetype>>("appends");
    QTest::addColumn<QList<qint64>>("takes");

    QTest::newRow("nothing queued") << QList<qsizetype>{} << QList<qint64>{5};
    QTest::newRow("within one piece") << QList<qsizetype>{6} << QList<qint64>{2, 3, 9};
    QTest::newRow("several appends") << QList<qsizetype>{2, 0, 3, 1} << QList<qint64>{3, 1, 5};
    QTest::newRow("zero length") << QList<qsizetype>{2} << QList<qint64>{0, 2};
    // Sizes around 65536, as in the next row, make appends and takes cross the bounds between
    // pieces; the last take asks for more than remains.
    QTest::newRow("across the pieces' bounds")
        << QList<qsizetype>{70000, 100000, 30000} << QList<qint64>{32000, 65536, 1, 200000};
    QTest::newRow("one piece exactly") << QList<qsizetype>{65536, 65536} << QList<qint64>{65536, 1};
}

// What comes out is what went in, in order, however it was cut on the way.
void tst_ByteQueue::takesInOrderAcrossPieces()
{
    QFETCH(QList<qsizetype>, appends);
    QFETCH(QList<qint64>, takes);
    ByteQueue queue;
    QByteArray all;
    for (qsizetype size : appends) {
        // Base64 text of the pattern, cut back to size because base64 is longer than its input.
        const QByteArray bytes = bytePattern(size).toBase64().left(size);
        QCOMPARE(appendAll(queue, bytes), qint64(bytes.size()));
        all += bytes;
    }
    QCOMPARE(queue.size(), qint64(all.size()));
    QByteArray taken;
    for (qint64 take : takes) {
        const QByteArray piece = queue.take(take);
        // A take yields the smaller of what is asked and what remains, so asking 5 of an empty
        // queue yields nothing.
        QCOMPARE(piece.size(), qMin(take, qint64(all.size() - taken.size())));
        taken += piece;
        QCOMPARE(queue.size(), qint64(all.size() - taken.size()));
    }
    QVERIFY(all.startsWith(taken));
    QCOMPARE(queue.isEmpty(), taken.size() == all.size());
}

void tst_ByteQueue::readsNoMoreThanAskedOrThere()
{
    ByteQueue queue;
    QByteArray bytes = bytePattern(100);
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QCOMPARE(queue.appendFrom(device, 40), qint64(40));
    // Only 60 bytes are left in the device, so asking for 1000 appends 60, and the next call, at
    // end of data, appends 0.
    QCOMPARE(queue.appendFrom(device, 1000), qint64(60));
    QCOMPARE(queue.appendFrom(device, 10), qint64(0));
    QCOMPARE(queue.size(), qint64(100));
    QCOMPARE(queue.take(1000), bytes);
}

void tst_ByteQueue::clearEmptiesIt()
{
    ByteQueue queue;
    appendAll(queue, "abc");
    queue.take(1);
    queue.clear();
    QVERIFY(queue.isEmpty());
    appendAll(queue, "xy");
    QCOMPARE(queue.take(5), QByteArray("xy"));
}

QTEST_GUILESS_MAIN(tst_ByteQueue)
#include "tst_bytequeue.moc"
