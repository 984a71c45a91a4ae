/*
 * Tests DropWindows, which records when a connection dropped, reconnected or listened again and
 * then says how far a send time lies from the nearest down period and whether a loss then is
 * allowed. Times are nanoseconds: Ms is one millisecond, and the margin in every case is 250 ms.
 */
#include "DropWindows.h"

#include <QTest>

#include <limits>

namespace
{
constexpr qint64 Ms = 1'000'000;
} // namespace

class tst_DropWindows : public QObject
{
    Q_OBJECT

private slots:
    void noDropAllowsNothing();
    void offsetFromDown_data();
    void offsetFromDown();
    void openDropIsDownToTheEnd();
    void reconnectTimesCountFromListening();
};

void tst_DropWindows::noDropAllowsNothing()
{
    const DropWindows windows(250 * Ms);
    // With no drop at all the offset is the largest qint64 and no loss is ever allowed.
    QCOMPARE(windows.offsetFromDown(5000 * Ms), std::numeric_limits<qint64>::max());
    QVERIFY(!windows.allowsLoss(5000 * Ms));
    QVERIFY(!windows.isDown());
}

void tst_DropWindows::offsetFromDown_data()
{
    QTest::addColumn<qint64>("sentMs");
    QTest::addColumn<qint64>("offsetMs");
    QTest::addColumn<bool>("allowed");
    // The down periods are 1000–1500 and 4000–4500 ms, so 500 is 500 before the first: offset
    // -500, beyond the margin.
    QTest::newRow("long before") << qint64(500) << qint64(-500) << false;
    // 250 before the drop is still allowed, so the margin includes its bound.
    QTest::newRow("margin before") << qint64(750) << qint64(-250) << true;
    QTest::newRow("at the close") << qint64(1000) << qint64(0) << true;
    QTest::newRow("while down") << qint64(1200) << qint64(0) << true;
    QTest::newRow("margin after") << qint64(1600) << qint64(100) << true;
    // 2200 is 700 after the first period and 1800 before the second, so the nearer one gives +700.
    QTest::newRow("nearer the first") << qint64(2200) << qint64(700) << false;
    // 3000 is 1500 after the first and 1000 before the second, so the second gives -1000.
    QTest::newRow("between drops") << qint64(3000) << qint64(-1000) << false;
    QTest::newRow("nearer the second") << qint64(3900) << qint64(-100) << true;
    // 4751 is 251 after the second period, one past the margin.
    QTest::newRow("just past the margin") << qint64(4751) << qint64(251) << false;
}

void tst_DropWindows::offsetFromDown()
{
    QFETCH(qint64, sentMs);
    QFETCH(qint64, offsetMs);
    QFETCH(bool, allowed);
    DropWindows windows(250 * Ms);
    windows.dropped(1000 * Ms);
    windows.reconnected(1500 * Ms);
    windows.dropped(4000 * Ms);
    windows.reconnected(4500 * Ms);
    QCOMPARE(windows.offsetFromDown(sentMs * Ms), offsetMs * Ms);
    QCOMPARE(windows.allowsLoss(sentMs * Ms), allowed);
}

void tst_DropWindows::openDropIsDownToTheEnd()
{
    DropWindows windows(250 * Ms);
    windows.dropped(1000 * Ms);
    QVERIFY(windows.isDown());
    // A drop with no reconnect lasts to the end, so any time from 1000 on is inside it, while 600
    // is 400 before.
    QCOMPARE(windows.offsetFromDown(99000 * Ms), 0);
    QCOMPARE(windows.offsetFromDown(600 * Ms), -400 * Ms);
    // The open drop has no reconnect time to report.
    QVERIFY(windows.reconnectTimes().isEmpty());
}

void tst_DropWindows::reconnectTimesCountFromListening()
{
    DropWindows windows(250 * Ms);
    windows.dropped(1000 * Ms);
    windows.reconnected(1700 * Ms);
    windows.listening(1800 * Ms); // after the reconnect: not part of that drop
    windows.dropped(5000 * Ms);
    windows.listening(7000 * Ms);
    windows.reconnected(7300 * Ms);
    QCOMPARE(windows.count(), 2);
    // The first drop counts 1700 - 1000 = 700; the second counts from listening at 7000 to 7300,
    // giving 300 rather than 2300.
    QCOMPARE(windows.reconnectTimes(), (QList<qint64>{700 * Ms, 300 * Ms}));
    // 6000 lies in the second down period, 5000 to 7300.
    QCOMPARE(windows.offsetFromDown(6000 * Ms), 0);
}

QTEST_GUILESS_MAIN(tst_DropWindows)
#include "tst_DropWindows.moc"
