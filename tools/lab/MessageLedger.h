#pragma once

#include "FrameReader.h"

#include <QList>

#include <deque>

class DropWindows;

// Missing messages of one direction, split by when they were sent.
struct LossTally {
    qint64 downMessages = 0; // while the connection was down
    qint64 downBytes = 0;
    qint64 edgeBeforeMessages = 0; // within the margin before a close
    qint64 edgeAfterMessages = 0;  // within the margin after a reconnect
    qint64 edgeBytes = 0;
    qint64 lostMessages = 0; // when nothing allowed a loss
    qint64 lostBytes = 0;
    qint64 widestEdgeNanos = 0; // furthest from a down time that an allowed loss was sent
};

// One direction of a soak run: every message as it was sent, and what the receiving end
// made of the frames it found. Messages are numbered from 0 in the order they are sent.
class MessageLedger
{
public:
    quint32 nextSequence() const { return quint32(m_sendNanos.size()); }
    void sent(const QByteArray &frame, qint64 nanos);
    void arrived(const FoundFrame &found);
    // The stream has ended; leftover is what came after the last whole frame.
    void finish(const QByteArray &leftover);

    qint64 sentMessages() const { return m_sendNanos.size(); }
    qint64 sentBytes() const { return m_sentBytes; }
    qint64 deliveredMessages() const { return m_deliveredMessages; }
    qint64 deliveredBytes() const { return m_deliveredBytes; }
    bool allDelivered() const { return m_next == nextSequence(); }
    // Stray bytes that are not one cut of the messages missing where they stand, and frames
    // unlike the one sent under their number.
    int damaged() const { return m_damaged; }
    // Messages that came twice, or after a later one.
    int outOfOrder() const { return m_outOfOrder; }
    const QList<quint32> &missing() const { return m_missing; }
    qint64 sendNanos(quint32 sequence) const { return m_sendNanos.at(sequence); }
    LossTally tally(const DropWindows &windows) const;

private:
    void closeGap(quint32 upTo, const QByteArray &stray);
    void arrivedLate(const FoundFrame &found);

    QList<qint64> m_sendNanos;
    QList<int> m_sizes;
    std::deque<QByteArray> m_pending; // frames from m_next on, not yet accounted
    quint32 m_next = 0;
    QList<quint32> m_missing;
    qint64 m_sentBytes = 0;
    qint64 m_deliveredMessages = 0;
    qint64 m_deliveredBytes = 0;
    int m_damaged = 0;
    int m_outOfOrder = 0;
};
