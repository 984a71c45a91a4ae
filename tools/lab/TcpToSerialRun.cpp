/*
 * Sends the test pattern from the Server Module at the configured rate and feeds what reaches the
 * Switcher into a StreamCheck. The run passes when as many bytes as sent have arrived and the
 * check is complete. It ends early on corruption, and it fails if nothing arrives for QuietEnd
 * after the last byte is sent.
 */
#include "TcpToSerialRun.h"

#include "Console.h"
#include "Lab.h"
#include "TestPattern.h"

#include <chrono>

using namespace std::chrono_literals;

namespace
{
// Small steps keep the pace even; a long silence after sending means the rest is lost.
constexpr auto PaceStep = 5ms;
constexpr auto QuietEnd = 2s;
} // namespace

TcpToSerialRun::TcpToSerialRun(Lab &lab)
    : LoadRun(lab), m_load(testPattern(lab.options().bytes)), m_check(m_load)
{
    m_pacer.setTimerType(Qt::PreciseTimer);
    m_quiet.setSingleShot(true);
    connect(&m_pacer, &QTimer::timeout, this, &TcpToSerialRun::sendDue);
    // Quiet expiry means the remaining bytes never came, so the run fails.
    connect(&m_quiet, &QTimer::timeout, this, [this] { finish(false); });
}

void TcpToSerialRun::begin()
{
    m_pacer.start(PaceStep);
    sendDue();
}

// Sends what the rate allows by now, so a late timer catches up instead of slowing down.
void TcpToSerialRun::sendDue()
{
    // Rate times elapsed time gives the total due by now. At rate 100000 and 0.5 s, 50000 bytes
    // are due; a timer that fires 20 ms late sends 2000 extra at once.
    const double allowed = double(m_lab.options().rate) * secondsSinceBegin();
    const qint64 due = qMin(m_load.size(), qint64(allowed));
    if (due > m_sent) {
        m_lab.server().send(m_load.sliced(m_sent, due - m_sent));
        m_sent = due;
    }
    // Once everything is out the pacer stops, and the quiet timer starts counting.
    if (m_sent == m_load.size()) {
        m_pacer.stop();
        m_quiet.start(QuietEnd);
    }
}

void TcpToSerialRun::onSwitcherBytes(const QByteArray &bytes)
{
    m_lastNanos = nanosSinceBegin();
    m_check.feed(bytes);
    // The quiet timer is restarted only once armed, that is after all bytes are sent, so silence
    // while sending never ends the run.
    if (m_quiet.isActive())
        m_quiet.start(QuietEnd);
    // Reaching the expected byte count ends the run, and only complete(), exact and whole, makes
    // it pass.
    if (m_check.corrupt() || m_check.received() >= m_check.expectedSize())
        finish(m_check.complete());
}

void TcpToSerialRun::report(const QString &status)
{
    // Throughput is measured to the last byte received. With nothing received, seconds and mbps
    // are 0.
    const double seconds = m_lastNanos < 0 ? 0 : double(m_lastNanos) / 1e9;
    const double received = double(m_check.received());
    result(QStringLiteral("tcp-to-serial"), status)
        .add(QStringLiteral("rate"), m_lab.options().rate)
        .add(QStringLiteral("bytes"), m_check.expectedSize())
        .add(QStringLiteral("sent"), m_sent)
        .add(QStringLiteral("received"), m_check.received())
        .add(QStringLiteral("delivered"), received / double(m_check.expectedSize()))
        .add(QStringLiteral("check"), m_check.verdict())
        .add(QStringLiteral("prefix"),
             m_check.exactPrefix() ? QStringLiteral("yes") : QStringLiteral("no"))
        .add(QStringLiteral("gaps"), qint64(m_check.gaps()))
        .add(QStringLiteral("missing"), m_check.missing())
        .add(QStringLiteral("seconds"), seconds)
        .add(QStringLiteral("mbps"), seconds > 0 ? received / seconds / 1e6 : 0.0)
        .print();
}
