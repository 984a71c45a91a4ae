/*
 * Drives MessageLedger the way a soak run does. Each frame is recorded with sent() and its send
 * time, frames found on the far side come in through arrived() with any stray bytes seen before
 * them, and finish() takes what trails the last frame. The cases check how these inputs split into
 * delivered, missing, damaged and out-of-order messages, and how tally() divides undelivered bytes
 * by the windows in DropWindows.
 */
#include "DropWindows.h"
#include "MessageLedger.h"
#include "SoakFrame.h"
#include "TestPattern.h"

#include <QTest>

namespace
{

// Nanoseconds per millisecond: send times and DropWindows times are both in nanoseconds.
constexpr qint64 Ms = 1'000'000;

QByteArray frame(quint32 sequence)
{
    // Payload length and pattern seed both vary with the sequence, so each frame differs from
    // every other and the ledger can tell a frame from the one sent with its number.
    return SoakFrame::make(sequence, testPattern(40 + sequence, sequence + 1));
}

// Messages 0 to count - 1, one every 100 ms from 0.
void sendMessages(MessageLedger &ledger, quint32 count)
{
    for (quint32 sequence = 0; sequence < count; ++sequence)
        ledger.sent(frame(sequence), sequence * 100 * Ms);
}

// The stray bytes stand for what arrived between the previous frame and this one.
FoundFrame found(quint32 sequence, const QByteArray &strayBefore = {})
{
    return {sequence, frame(sequence), strayBefore};
}

} // namespace

class tst_MessageLedger : public QObject
{
    Q_OBJECT

private slots:
    void everythingArrives();
    void cutMessagesAreMissing();
    void strayThatIsNoCutIsDamage();
    void frameUnlikeTheOneSentIsDamage();
    void lateAndDuplicateMessagesAreOutOfOrder();
    void finishCountsTheTail();
    void tallySplitsByDropWindows();
};

void tst_MessageLedger::everythingArrives()
{
    MessageLedger ledger;
    sendMessages(ledger, 3);
    QVERIFY(!ledger.allDelivered());
    for (quint32 sequence = 0; sequence < 3; ++sequence)
        ledger.arrived(found(sequence));
    ledger.finish({});
    QVERIFY(ledger.allDelivered());
    QCOMPARE(ledger.deliveredMessages(), 3);
    QCOMPARE(ledger.deliveredBytes(), ledger.sentBytes());
    QVERIFY(ledger.missing().isEmpty());
    QCOMPARE(ledger.damaged(), 0);
    QCOMPARE(ledger.outOfOrder(), 0);
}

void tst_MessageLedger::cutMessagesAreMissing()
{
    MessageLedger ledger;
    sendMessages(ledger, 4);
    ledger.arrived(found(0));
    // The stray is the head of frame 1 joined to the tail of frame 2, as a cut through the middle
    // leaves it, so 1 and 2 count as missing and not as damage.
    ledger.arrived(found(3, frame(1).left(5) + frame(2).right(7)));
    QCOMPARE(ledger.missing(), (QList<quint32>{1, 2}));
    QCOMPARE(ledger.damaged(), 0);
    QCOMPARE(ledger.deliveredMessages(), 2);
}

void tst_MessageLedger::strayThatIsNoCutIsDamage()
{
    MessageLedger ledger;
    sendMessages(ledger, 3);
    ledger.arrived(found(0));
    // The head of frame 1 is followed by a byte from no frame, so this counts as damage while 1
    // still counts as missing.
    ledger.arrived(found(2, frame(1).left(5) + "x"));
    QCOMPARE(ledger.damaged(), 1);
    QCOMPARE(ledger.missing(), QList<quint32>{1});
}

void tst_MessageLedger::frameUnlikeTheOneSentIsDamage()
{
    MessageLedger ledger;
    sendMessages(ledger, 2);
    ledger.arrived({0, SoakFrame::make(0, "not what was sent"), {}});
    // Sequence 7 was never sent, so even a well-formed frame counts as damaged.
    ledger.arrived({7, frame(7), {}});
    QCOMPARE(ledger.damaged(), 2);
    QCOMPARE(ledger.deliveredMessages(), 0);
}

void tst_MessageLedger::lateAndDuplicateMessagesAreOutOfOrder()
{
    MessageLedger ledger;
    sendMessages(ledger, 3);
    ledger.arrived(found(0));
    ledger.arrived(found(2));
    QCOMPARE(ledger.missing(), QList<quint32>{1});
    ledger.arrived(found(1));
    ledger.arrived(found(2));
    QCOMPARE(ledger.outOfOrder(), 2);
    QVERIFY(ledger.missing().isEmpty());
    QCOMPARE(ledger.damaged(), 0);
}

void tst_MessageLedger::finishCountsTheTail()
{
    MessageLedger ledger;
    sendMessages(ledger, 3);
    ledger.arrived(found(0));
    // The tail passed to finish is only part of frame 1, so it adds no delivery and no damage.
    ledger.finish(frame(1).left(9));
    QCOMPARE(ledger.missing(), (QList<quint32>{1, 2}));
    QCOMPARE(ledger.damaged(), 0);
    QVERIFY(ledger.allDelivered());
}

// Sent every 100 ms; down from 1000 to 1300 ms, margin 150 ms: 900 (100 before) and 1400
// (100 after) are at the edge, 1000 to 1300 down, 500 and 2000 lost.
void tst_MessageLedger::tallySplitsByDropWindows()
{
    MessageLedger ledger;
    sendMessages(ledger, 21);
    // Missing are 5, 9 to 14 and 20, sent at 500, 900 to 1400 and 2000 ms; 9 and 14 lie 100 ms
    // outside the window, within the 150 ms margin.
    for (const quint32 sequence : {0, 1, 2, 3, 4, 6, 7, 8, 15, 16, 17, 18, 19})
        ledger.arrived(found(sequence));
    ledger.finish({});
    DropWindows windows(150 * Ms);
    windows.dropped(1000 * Ms);
    windows.reconnected(1300 * Ms);
    const LossTally tally = ledger.tally(windows);
    QCOMPARE(tally.downMessages, 4);
    QCOMPARE(tally.edgeBeforeMessages, 1);
    QCOMPARE(tally.edgeAfterMessages, 1);
    QCOMPARE(tally.widestEdgeNanos, 100 * Ms);
    QCOMPARE(tally.lostMessages, 2);
    QCOMPARE(tally.lostBytes, frame(5).size() + frame(20).size());
    QCOMPARE(tally.downBytes + tally.edgeBytes + tally.lostBytes,
             ledger.sentBytes() - ledger.deliveredBytes());
}

QTEST_GUILESS_MAIN(tst_MessageLedger)
#include "tst_MessageLedger.moc"
