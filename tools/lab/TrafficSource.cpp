/*
 * Sends one frame, records it, then schedules the next after a random 0 to 40 ms, until stop
 * cancels the single-shot timer.
 */
#include "TrafficSource.h"

#include "MessageLedger.h"
#include "SoakFrame.h"

#include <chrono>

namespace
{
constexpr int LongestGapMs = 40;
} // namespace

TrafficSource::TrafficSource(MessageLedger &ledger, Send send, const QElapsedTimer &clock,
                             quint32 seed, QObject *parent)
    : QObject(parent), m_ledger(ledger), m_send(std::move(send)), m_clock(clock), m_random(seed)
{
    m_next.setSingleShot(true);
    m_next.setTimerType(Qt::PreciseTimer);
    connect(&m_next, &QTimer::timeout, this, &TrafficSource::sendOne);
}

void TrafficSource::start()
{
    sendOne();
}

void TrafficSource::sendOne()
{
    const QByteArray frame = SoakFrame::make(m_ledger.nextSequence(), payload());
    // The frame is entered in the ledger before it is sent, so its send time precedes any arrival.
    m_ledger.sent(frame, m_clock.nsecsElapsed());
    m_send(frame);
    // bounded(41) yields 0 to 40 inclusive.
    m_next.start(std::chrono::milliseconds(m_random.bounded(LongestGapMs + 1)));
}

QByteArray TrafficSource::payload()
{
    // bounded(1, 1025) gives a length from 1 to 1024.
    QByteArray bytes(m_random.bounded(1, int(SoakFrame::MaxPayload) + 1), Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(m_random.bounded(256));
    return bytes;
}
