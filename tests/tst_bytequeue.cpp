#include "controls/ByteQueue.h"

#include <QTest>

class tst_ByteQueue : public QObject
{
    Q_OBJECT

private slots:
    void takesInOrderAcrossPieces_data();
    void takesInOrderAcrossPieces();
    void clearEmptiesIt();
};

void tst_ByteQueue::takesInOrderAcrossPieces_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QList<qint64>>("takes");
    QTest::addColumn<QByteArrayList>("taken");

    QTest::newRow("nothing queued") << QByteArrayList{} << QList<qint64>{5} << QByteArrayList{""};
    QTest::newRow("within one piece")
        << QByteArrayList{"abcdef"} << QList<qint64>{2, 3, 9} << QByteArrayList{"ab", "cde", "f"};
    QTest::newRow("across pieces") << QByteArrayList{"ab", "", "cde", "f"} << QList<qint64>{3, 1, 5}
                                   << QByteArrayList{"abc", "d", "ef"};
    QTest::newRow("zero length") << QByteArrayList{"ab"} << QList<qint64>{0, 2}
                                 << QByteArrayList{"", "ab"};
}

void tst_ByteQueue::takesInOrderAcrossPieces()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QList<qint64>, takes);
    QFETCH(QByteArrayList, taken);
    ByteQueue queue;
    qint64 size = 0;
    for (const QByteArray &piece : pieces) {
        queue.append(piece);
        size += piece.size();
    }
    QCOMPARE(queue.size(), size);
    for (int i = 0; i < takes.size(); ++i) {
        QCOMPARE(queue.take(takes.at(i)), taken.at(i));
        size -= taken.at(i).size();
        QCOMPARE(queue.size(), size);
    }
    QCOMPARE(queue.isEmpty(), size == 0);
}

void tst_ByteQueue::clearEmptiesIt()
{
    ByteQueue queue;
    queue.append("abc");
    queue.take(1);
    queue.clear();
    QVERIFY(queue.isEmpty());
    queue.append("xy");
    QCOMPARE(queue.take(5), QByteArray("xy"));
}

QTEST_GUILESS_MAIN(tst_ByteQueue)
#include "tst_bytequeue.moc"
