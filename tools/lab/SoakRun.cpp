/*
 * Runs the soak test. Each TrafficSource sends numbered frames through one end and enters them in
 * the ledger of that direction. The opposite end's FrameReader cuts arriving bytes into frames for
 * the same ledger. ConnectionChaos meanwhile drops the link and records DropWindows. Timers stop
 * the chaos CalmEnd early, stop traffic at the end and then poll for draining. settle flushes the
 * readers into the ledgers exactly once before anything is printed or judged, whichever path ends
 * the run.
 */
#include "SoakRun.h"

#include "Console.h"
#include "Lab.h"
#include "Latencies.h"

#include <QRandomGenerator>

#include <chrono>
#include <limits>

using namespace std::chrono_literals;

namespace
{
// The bridge learns of a close only when its event comes, and the listener accepts a
// connection before the bridge has seen it connect: loopback and the event loops of both
// ends take well under this.
constexpr qint64 EdgeMarginNanos = 250'000'000;
// No drop starts this close to the end, so the last reconnect is seen with traffic after it.
constexpr auto CalmEnd = 5s;
// After the traffic, the run waits at least this long for a late duplicate, and at most
// the limit for messages still on their way.
constexpr auto DrainSettle = 1s;
constexpr auto DrainLimit = 10s;
constexpr auto DrainCheck = 100ms;
constexpr auto ProgressEvery = 60s;
constexpr int LostShown = 10;

// A given seed of 0 means none, so a random one in [1, 0xfffffffe] is drawn. The upper bound is
// exclusive, and the result is never 0.
quint32 chooseSeed(quint32 given)
{
    return given != 0 ? given : QRandomGenerator::global()->bounded(1u, 0xffffffffu);
}

// Counts only loss no drop window excuses: messages lost outside the windows, damaged frames and
// frames out of order.
qint64 otherLossOf(const MessageLedger &ledger, const DropWindows &windows)
{
    return ledger.tally(windows).lostMessages + ledger.damaged() + ledger.outOfOrder();
}

// Writes one direction's counters under a prefix. allowed_msgs adds the down, edge-before and
// edge-after counts, while allowed_bytes adds down and edge bytes.
void addDirection(ResultLine &line, const QString &prefix, const MessageLedger &ledger,
                  const FrameReader &reader, const DropWindows &windows)
{
    const LossTally tally = ledger.tally(windows);
    line.add(prefix + QStringLiteral("sent_msgs"), ledger.sentMessages())
        .add(prefix + QStringLiteral("sent_bytes"), ledger.sentBytes())
        .add(prefix + QStringLiteral("delivered_msgs"), ledger.deliveredMessages())
        .add(prefix + QStringLiteral("delivered_bytes"), ledger.deliveredBytes())
        .add(prefix + QStringLiteral("received_bytes"), reader.received())
        .add(prefix + QStringLiteral("allowed_msgs"),
             tally.downMessages + tally.edgeBeforeMessages + tally.edgeAfterMessages)
        .add(prefix + QStringLiteral("allowed_bytes"), tally.downBytes + tally.edgeBytes)
        .add(prefix + QStringLiteral("down_msgs"), tally.downMessages)
        .add(prefix + QStringLiteral("edge_before_msgs"), tally.edgeBeforeMessages)
        .add(prefix + QStringLiteral("edge_after_msgs"), tally.edgeAfterMessages)
        .add(prefix + QStringLiteral("edge_widest_ms"), double(tally.widestEdgeNanos) / 1e6)
        .add(prefix + QStringLiteral("lost_msgs"), tally.lostMessages)
        .add(prefix + QStringLiteral("damaged"), qint64(ledger.damaged()))
        .add(prefix + QStringLiteral("out_of_order"), qint64(ledger.outOfOrder()))
        .add(prefix + QStringLiteral("other"), otherLossOf(ledger, windows));
}

} // namespace

// Members are built in declaration order, so the windows, ledgers and readers exist before the
// sources and chaos that hold references to them. The seeds are offset by 1 and 2, so the three
// draw different sequences yet the whole run repeats from one seed. Frames from the Switcher are
// entered in m_toServer and sent through the Switcher, and the reverse holds for the Server side.
SoakRun::SoakRun(Lab &lab)
    : LoadRun(lab), m_seed(chooseSeed(lab.options().seed)), m_windows(EdgeMarginNanos),
      m_fromSwitcher(
          m_toServer, [this](const QByteArray &frame) { m_lab.switcher().send(frame); }, clock(),
          m_seed),
      m_fromServer(
          m_toSwitcher, [this](const QByteArray &frame) { m_lab.server().send(frame); }, clock(),
          m_seed + 1),
      m_chaos(lab.server(), m_windows, clock(), m_seed + 2)
{
    for (QTimer *once : {&m_calm, &m_trafficEnd}) {
        once->setSingleShot(true);
        once->setTimerType(Qt::PreciseTimer); // a coarse one may end the run 5% early
    }
    connect(&m_calm, &QTimer::timeout, &m_chaos, &ConnectionChaos::stop);
    connect(&m_trafficEnd, &QTimer::timeout, this, &SoakRun::stopTraffic);
    connect(&m_drain, &QTimer::timeout, this, &SoakRun::checkDrained);
    connect(&m_progress, &QTimer::timeout, this, &SoakRun::printProgress);
    // A chaos failure ends the run at once; settle first, so frames still held in the readers are
    // counted in the result.
    connect(&m_chaos, &ConnectionChaos::failed, this, [this](const QString &why) {
        Console::line(QStringLiteral("ERROR ") + why);
        settle();
        finish(false);
    });
}

void SoakRun::begin()
{
    const auto seconds = std::chrono::seconds(m_lab.options().seconds);
    Console::line(QStringLiteral("SOAK begin seed=%1 seconds=%2 margin_ms=%3")
                      .arg(m_seed)
                      .arg(seconds.count())
                      .arg(EdgeMarginNanos / 1'000'000));
    m_fromSwitcher.start();
    m_fromServer.start();
    m_chaos.start();
    // For runs shorter than CalmEnd the calm timer gets 0 s, so chaos is stopped right after it
    // starts. For example, seconds=3 gives qMax(-2 s, 0 s) = 0 s.
    m_calm.start(qMax(seconds - CalmEnd, 0s));
    m_trafficEnd.start(seconds);
    m_progress.start(ProgressEvery);
}

void SoakRun::onServerBytes(const QByteArray &bytes)
{
    for (const FoundFrame &found : m_atServer.feed(bytes))
        m_toServer.arrived(found);
}

void SoakRun::onSwitcherBytes(const QByteArray &bytes)
{
    for (const FoundFrame &found : m_atSwitcher.feed(bytes))
        m_toSwitcher.arrived(found);
}

void SoakRun::stopTraffic()
{
    m_fromSwitcher.stop();
    m_fromServer.stop();
    m_chaos.stop();
    m_progress.stop();
    // Marks the end of traffic for the drain limit and the reported duration. It stays -1 if the
    // run ends before this.
    m_stoppedNanos = nanosSinceBegin();
    Console::line(
        QStringLiteral("SOAK traffic stopped at %1 s").arg(secondsSinceBegin(), 0, 'f', 3));
    // Draining is polled only after DrainSettle, which gives a late duplicate time to show up
    // before the run can end.
    QTimer::singleShot(DrainSettle, this, [this] { m_drain.start(DrainCheck); });
}

// Ends once everything sent has come, or when the rest will not come any more.
void SoakRun::checkDrained()
{
    const bool allIn = m_toServer.allDelivered() && m_toSwitcher.allDelivered();
    const bool overdue =
        nanosSinceBegin() - m_stoppedNanos > std::chrono::nanoseconds(DrainLimit).count();
    // Keeps waiting while anything is undelivered or the connection is down, until DrainLimit has
    // passed since the stop. For example, with all delivered but a drop still open, it ends only
    // when overdue.
    if (!(allIn && !m_windows.isDown()) && !overdue)
        return;
    m_drain.stop();
    settle();
    finish(passed());
}

// What is still held by a reader is no whole message any more.
void SoakRun::settle()
{
    // settle is reached from a chaos failure, from checkDrained and from report; a second pass
    // would feed the readers' remains into the ledgers again.
    if (m_settled)
        return;
    m_settled = true;
    // Frames the reader can still complete are delivered first, and only the bytes left after them
    // go to the ledger as a leftover.
    for (const FoundFrame &found : m_atServer.finish())
        m_toServer.arrived(found);
    m_toServer.finish(m_atServer.leftover());
    for (const FoundFrame &found : m_atSwitcher.finish())
        m_toSwitcher.arrived(found);
    m_toSwitcher.finish(m_atSwitcher.leftover());
    printLost(QStringLiteral("serial->tcp"), m_toServer);
    printLost(QStringLiteral("tcp->serial"), m_toSwitcher);
}

bool SoakRun::passed() const
{
    // A connection still down at the end fails the run, as do any bridge-side disconnect or extra
    // connection.
    return otherLoss() == 0 && m_chaos.bridgeDisconnects() == 0 && m_chaos.extraConnects() == 0 &&
           !m_windows.isDown();
}

qint64 SoakRun::otherLoss() const
{
    return otherLossOf(m_toServer, m_windows) + otherLossOf(m_toSwitcher, m_windows);
}

void SoakRun::printProgress() const
{
    Console::line(QStringLiteral("SOAK %1 s: serial->tcp %2 of %3 messages whole, tcp->serial %4 "
                                 "of %5, %6 drops")
                      .arg(secondsSinceBegin(), 0, 'f', 0)
                      .arg(m_toServer.deliveredMessages())
                      .arg(m_toServer.sentMessages())
                      .arg(m_toSwitcher.deliveredMessages())
                      .arg(m_toSwitcher.sentMessages())
                      .arg(m_windows.count()));
}

// The first few messages lost where no drop allows it, as evidence to look into.
void SoakRun::printLost(const QString &direction, const MessageLedger &ledger) const
{
    int shown = 0;
    for (const quint32 sequence : ledger.missing()) {
        const qint64 sent = ledger.sendNanos(sequence);
        // Losses a drop window allows are skipped. shown++ == LostShown returns on the eleventh
        // unexcused loss, so at most 10 are printed.
        if (m_windows.allowsLoss(sent))
            continue;
        if (shown++ == LostShown)
            return;
        const qint64 offset = m_windows.offsetFromDown(sent);
        // An offset of the largest qint64 is taken to mean no drop happened in the run.
        const QString where = offset == std::numeric_limits<qint64>::max()
                                  ? QStringLiteral("with no drop in the run")
                                  : QStringLiteral("%1 ms from the nearest down time")
                                        .arg(double(offset) / 1e6, 0, 'f', 1);
        Console::line(QStringLiteral("LOST %1 message %2 sent at %3 s, %4")
                          .arg(direction)
                          .arg(sequence)
                          .arg(double(sent) / 1e9, 0, 'f', 3)
                          .arg(where));
    }
}

void SoakRun::report(const QString &status)
{
    // Settling here makes the counts include frames still held by the readers, however the run
    // ended.
    settle();
    Latencies reconnects;
    // Reconnect durations are held in nanoseconds, and the percentiles come out in microseconds,
    // hence the division by 1000 for milliseconds.
    for (const qint64 nanos : m_windows.reconnectTimes())
        reconnects.add(nanos);
    ResultLine line = result(QStringLiteral("soak"), status);
    line.add(QStringLiteral("seed"), qint64(m_seed))
        .add(QStringLiteral("seconds"),
             double(m_stoppedNanos < 0 ? nanosSinceBegin() : m_stoppedNanos) / 1e9)
        .add(QStringLiteral("margin_ms"), EdgeMarginNanos / 1'000'000)
        .add(QStringLiteral("drops"), qint64(m_windows.count()))
        .add(QStringLiteral("resets"), qint64(m_chaos.resets()))
        .add(QStringLiteral("pauses"), qint64(m_chaos.pauses()))
        .add(QStringLiteral("reconnects"), qint64(reconnects.count()))
        .add(QStringLiteral("reconnect_min_ms"), reconnects.percentileMicros(0) / 1000)
        .add(QStringLiteral("reconnect_median_ms"), reconnects.percentileMicros(50) / 1000)
        .add(QStringLiteral("reconnect_max_ms"), reconnects.maxMicros() / 1000)
        .add(QStringLiteral("bridge_disconnects"), qint64(m_chaos.bridgeDisconnects()))
        .add(QStringLiteral("extra_connects"), qint64(m_chaos.extraConnects()))
        .add(QStringLiteral("other_loss"), otherLoss());
    addDirection(line, QStringLiteral("s2t_"), m_toServer, m_atServer, m_windows);
    addDirection(line, QStringLiteral("t2s_"), m_toSwitcher, m_atSwitcher, m_windows);
    line.print();
}
