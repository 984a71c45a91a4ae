/*
 * Checks the three status lamps of the main window and the timers that turn them off. The lamps
 * start dark, each off timer fires once after its lamp is lit, and lighting the lamp again while
 * its timer runs does not push the off time back. Each test builds a BridgeFixture before the
 * frmMain window.
 */
#include "BridgeFixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

class tst_Indicators : public QObject
{
    Q_OBJECT

private slots:
    void startDark();
    void offTimersAreOneShots();
    void enablingRunningTimerKeepsItsInterval();
};

void tst_Indicators::startDark()
{
    BridgeFixture f;
    frmMain w;
    for (const Indicator *lamp : {w.shpStatus, w.shpSerial, w.shpIP})
        QCOMPARE(lamp->fillColor(), Indicator::Off);
    // The serial lamp's off timer waits 1000 ms and the network lamp's waits 250 ms, while the
    // poll timer ticks every 1000 ms and is already running.
    QCOMPARE(w.tmrSerial.interval(), 1000);
    QCOMPARE(w.tmrServerLED.interval(), 250);
    QCOMPARE(w.tmrPoll.interval(), 1000);
    QVERIFY(w.tmrPoll.isActive());
}

void tst_Indicators::offTimersAreOneShots()
{
    BridgeFixture f;
    frmMain w;
    // Stopping the poll timer leaves the two calls below as the only things that light the lamps.
    w.tmrPoll.stop();
    w.lightSerialIndicator();
    w.lightNetworkIndicator();
    QVERIFY(w.shpSerial->isLit() && w.shpIP->isLit());

    QSignalSpy serialTicks(&w.tmrSerial, &QTimer::timeout);
    QSignalSpy networkTicks(&w.tmrServerLED, &QTimer::timeout);
    // 3000 ms leaves room for the slower, 1000 ms serial timer.
    QTRY_VERIFY_WITH_TIMEOUT(!w.shpSerial->isLit() && !w.shpIP->isLit(), 3000);
    QVERIFY(!w.tmrSerial.isActive());
    QVERIFY(!w.tmrServerLED.isActive());
    // A wait of 1200 ms is longer than either interval, so a repeating timer would have ticked
    // twice.
    QTest::qWait(1200);
    QCOMPARE(serialTicks.size(), 1);
    QCOMPARE(networkTicks.size(), 1);
}

// Under continuous activity the lamp still goes dark one interval after it was first lit.
void tst_Indicators::enablingRunningTimerKeepsItsInterval()
{
    BridgeFixture f;
    frmMain w;
    w.tmrServerLED_Timer();
    QElapsedTimer clock;
    clock.start();
    w.lightNetworkIndicator();
    const int firstRemaining = w.tmrServerLED.remainingTime();
    // Waits until more than 50 ms of the 250 ms interval has gone, so that a restart by the second
    // lighting would show as a larger remaining time.
    QTRY_VERIFY_WITH_TIMEOUT(w.tmrServerLED.remainingTime() < firstRemaining - 50, 1000);
    const int remaining = w.tmrServerLED.remainingTime();
    w.lightNetworkIndicator();
    QVERIFY(w.tmrServerLED.remainingTime() <= remaining);
    QTRY_VERIFY_WITH_TIMEOUT(!w.shpIP->isLit(), 1000);
}

QTEST_MAIN(tst_Indicators)
#include "tst_indicators.moc"
