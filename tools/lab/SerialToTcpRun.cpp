/*
 * Bulk run in one direction. begin() hands the whole load to the terminal at once. The server's
 * bytes feed a StreamCheck, and the run ends at the first corruption or once at least the expected
 * size has arrived. It passes only if the check says complete.
 */
#include "SerialToTcpRun.h"

#include "Console.h"
#include "Lab.h"
#include "TestPattern.h"

SerialToTcpRun::SerialToTcpRun(Lab &lab)
    : LoadRun(lab), m_load(testPattern(lab.options().bytes)), m_check(m_load)
{
}

void SerialToTcpRun::begin()
{
    m_lab.switcher().send(m_load);
}

void SerialToTcpRun::onServerBytes(const QByteArray &bytes)
{
    m_lastNanos = nanosSinceBegin();
    // -1 marks that no byte has come yet.
    if (m_firstNanos < 0)
        m_firstNanos = m_lastNanos;
    m_check.feed(bytes);
    if (m_check.corrupt() || m_check.received() >= m_check.expectedSize())
        finish(m_check.complete());
}

void SerialToTcpRun::report(const QString &status)
{
    // Throughput is timed from the first to the last byte received, not from begin(). For example,
    // 20000000 bytes over 2 s gives 10 MB/s.
    const double seconds = m_firstNanos < 0 ? 0 : double(m_lastNanos - m_firstNanos) / 1e9;
    const double megabytesPerSecond = seconds > 0 ? double(m_check.received()) / seconds / 1e6 : 0;
    result(QStringLiteral("serial-to-tcp"), status)
        .add(QStringLiteral("bytes"), m_check.expectedSize())
        .add(QStringLiteral("received"), m_check.received())
        .add(QStringLiteral("check"), m_check.verdict())
        .add(QStringLiteral("gaps"), qint64(m_check.gaps()))
        .add(QStringLiteral("first_byte_s"), double(m_firstNanos) / 1e9)
        .add(QStringLiteral("seconds"), seconds)
        .add(QStringLiteral("mbps"), megabytesPerSecond)
        .print();
}
