/*
 * Keeps one record per drop with close, listening and reconnect times; a drop stays open until
 * reconnected is set, and listening and reconnected change only an open last drop.
 */
#include "DropWindows.h"

#include <limits>

void DropWindows::dropped(qint64 nanos)
{
    // Listening starts at the close, so with no pause the reconnect time counts from the close.
    m_drops.append({nanos, nanos});
}

void DropWindows::listening(qint64 nanos)
{
    if (isDown())
        m_drops.last().listening = nanos;
}

void DropWindows::reconnected(qint64 nanos)
{
    if (isDown())
        m_drops.last().reconnected = nanos;
}

qint64 DropWindows::offsetFromDown(qint64 nanos) const
{
    qint64 nearest = std::numeric_limits<qint64>::max();
    for (const Drop &drop : m_drops) {
        if (drop.closed <= nanos && (drop.reconnected < 0 || nanos <= drop.reconnected))
            return 0;
        // For a drop from 100 to 300, time 350 gives 50 and time 80 gives -20.
        const qint64 offset = nanos < drop.closed ? nanos - drop.closed : nanos - drop.reconnected;
        if (qAbs(offset) < qAbs(nearest))
            nearest = offset;
    }
    return nearest;
}

QList<qint64> DropWindows::reconnectTimes() const
{
    QList<qint64> times;
    for (const Drop &drop : m_drops)
        if (drop.reconnected >= 0)
            times.append(drop.reconnected - drop.listening);
    return times;
}
