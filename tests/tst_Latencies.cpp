/*
 * Checks that Latencies gives zero for an empty set, and nearest-rank percentiles, maximum and
 * mean in microseconds from samples added in nanoseconds.
 */
#include "Latencies.h"

#include <QTest>

class tst_Latencies : public QObject
{
    Q_OBJECT

private slots:
    void emptyIsZero();
    void nearestRank();
};

void tst_Latencies::emptyIsZero()
{
    const Latencies latencies;
    QCOMPARE(latencies.percentileMicros(50), 0.0);
    QCOMPARE(latencies.meanMicros(), 0.0);
}

void tst_Latencies::nearestRank()
{
    Latencies latencies;
    // Samples go in from largest to smallest, so results cannot rest on arrival order; the mean is
    // 5050 / 100 = 50.5 and p99 is the 99th smallest.
    for (qint64 micros = 100; micros >= 1; --micros)
        latencies.add(micros * 1000);
    QCOMPARE(latencies.count(), 100);
    QCOMPARE(latencies.percentileMicros(50), 50.0);
    QCOMPARE(latencies.percentileMicros(99), 99.0);
    QCOMPARE(latencies.maxMicros(), 100.0);
    QCOMPARE(latencies.meanMicros(), 50.5);
}

QTEST_GUILESS_MAIN(tst_Latencies)
#include "tst_Latencies.moc"
