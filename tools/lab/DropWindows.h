#pragma once

#include <QList>
#include <QtGlobal>

// The times the Server Module dropped the bridge's connection, on the run's clock in
// nanoseconds. The connection is down from the close until the next connection is accepted.
// A message sent while it is down may be lost; so may one sent within the margin before the
// close or after the accept, since the two ends learn of each at different moments.
class DropWindows
{
public:
    explicit DropWindows(qint64 marginNanos) : m_margin(marginNanos) {}

    void dropped(qint64 nanos);
    // The listener is back after a pause; the reconnect time counts from here.
    void listening(qint64 nanos);
    void reconnected(qint64 nanos);

    bool isDown() const { return !m_drops.isEmpty() && m_drops.last().reconnected < 0; }
    qsizetype count() const { return m_drops.size(); }
    qint64 margin() const { return m_margin; }
    // 0 while the connection was down; otherwise how far from the nearest down time:
    // negative before a close, positive after a reconnect.
    qint64 offsetFromDown(qint64 nanos) const;
    bool allowsLoss(qint64 nanos) const { return qAbs(offsetFromDown(nanos)) <= m_margin; }
    // From the close, or from listening again after a pause, to the next accepted connection.
    QList<qint64> reconnectTimes() const;

private:
    struct Drop {
        qint64 closed;
        qint64 listening;
        qint64 reconnected = -1;
    };

    qint64 m_margin;
    QList<Drop> m_drops;
};
