/*
 * Keeps one message in flight. m_messages holds count × size pattern bytes, message n being the
 * slice at n × size. A StreamCheck over all of it compares the echo as it comes back, and each
 * completed message is timed.
 */
#include "RoundTripRun.h"

#include "Console.h"
#include "Lab.h"
#include "TestPattern.h"

RoundTripRun::RoundTripRun(Lab &lab)
    : LoadRun(lab), m_messages(testPattern(qsizetype(lab.options().count) * lab.options().size)),
      m_check(m_messages), m_size(lab.options().size)
{
}

void RoundTripRun::begin()
{
    sendNext();
}

void RoundTripRun::sendNext()
{
    // Timed just before sending, so the latency covers the whole trip.
    m_sentNanos = nanosSinceBegin();
    m_lab.switcher().send(m_messages.sliced(m_done * m_size, m_size));
}

// The Server Module echoes everything.
void RoundTripRun::onServerBytes(const QByteArray &bytes)
{
    // Sent back as received, with no framing.
    m_lab.server().send(bytes);
}

void RoundTripRun::onSwitcherBytes(const QByteArray &bytes)
{
    const qint64 now = nanosSinceBegin();
    m_check.feed(bytes);
    // Fails at once on a wrong byte, or on an echo running past the message in flight. For
    // example, with size 32 and m_done 2, the position may reach at most 96.
    if (!m_check.exactPrefix() || m_check.position() > (m_done + 1) * m_size) {
        finish(false);
        return;
    }
    // Part of the echo is still to come.
    if (m_check.position() < (m_done + 1) * m_size)
        return;
    m_latencies.add(now - m_sentNanos);
    // With count 2000, the run passes when m_done reaches 2000, which equals m_messages.size() /
    // m_size.
    if (++m_done * m_size == m_messages.size())
        finish(true);
    else
        sendNext();
}

void RoundTripRun::report(const QString &status)
{
    result(QStringLiteral("round-trip"), status)
        .add(QStringLiteral("count"), qint64(m_messages.size() / m_size))
        .add(QStringLiteral("done"), qint64(m_done))
        .add(QStringLiteral("size"), qint64(m_size))
        .add(QStringLiteral("check"), m_check.verdict())
        .add(QStringLiteral("p50_us"), m_latencies.percentileMicros(50))
        .add(QStringLiteral("p99_us"), m_latencies.percentileMicros(99))
        .add(QStringLiteral("mean_us"), m_latencies.meanMicros())
        .add(QStringLiteral("max_us"), m_latencies.maxMicros())
        .print();
}
