/*
 * Idle run: after the probe it waits --seconds, then passes and reports the elapsed time and the
 * bytes each side received in the meantime.
 */
#include "IdleRun.h"

#include "Console.h"
#include "Lab.h"

#include <QTimer>

#include <chrono>

IdleRun::IdleRun(Lab &lab) : LoadRun(lab) {}

void IdleRun::begin()
{
    QTimer::singleShot(std::chrono::seconds(m_lab.options().seconds), this,
                       [this] { finish(true); });
}

void IdleRun::report(const QString &status)
{
    result(QStringLiteral("idle"), status)
        .add(QStringLiteral("seconds"), secondsSinceBegin())
        .add(QStringLiteral("serial_bytes"), m_serialBytes)
        .add(QStringLiteral("tcp_bytes"), m_tcpBytes)
        .print();
}
