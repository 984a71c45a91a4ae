/*
 * Keeps one direction's books in a soak run. sent() records each frame, its size and its send time
 * under the next number. arrived() takes frames in the order the reader finds them and moves
 * m_next forward, recording every skipped number as missing. finish() accounts for whatever never
 * came. A frame whose number is below m_next is counted as out of order. tally() sorts the missing
 * numbers by where their send time falls against the drop windows.
 */
#include "MessageLedger.h"

#include "CutCheck.h"
#include "DropWindows.h"

#include <algorithm>

void MessageLedger::sent(const QByteArray &frame, qint64 nanos)
{
    m_sendNanos.append(nanos);
    m_sizes.append(int(frame.size()));
    m_pending.push_back(frame);
    m_sentBytes += frame.size();
}

void MessageLedger::arrived(const FoundFrame &found)
{
    // A number at or above the count sent cannot belong to any message, so the frame is damage.
    if (found.sequence >= nextSequence()) {
        ++m_damaged; // a number never sent
        return;
    }
    if (found.sequence < m_next) {
        arrivedLate(found);
        return;
    }
    // For example, with m_next 5 and a frame numbered 8, messages 5, 6 and 7 become missing, and
    // strayBefore must be what is left of them.
    closeGap(found.sequence, found.strayBefore);
    // After the gap is closed, the front of m_pending is the frame sent under found.sequence.
    if (found.frame == m_pending.front()) {
        ++m_deliveredMessages;
        m_deliveredBytes += found.frame.size();
    } else {
        ++m_damaged;
    }
    // Popped whether it matched or not, so m_pending stays aligned with m_next.
    m_pending.pop_front();
    ++m_next;
}

void MessageLedger::finish(const QByteArray &leftover)
{
    // Every message still unaccounted for is treated as one last gap, with the leftover bytes as
    // its stray.
    closeGap(nextSequence(), leftover);
}

// Messages m_next up to (not including) upTo did not come whole; what came instead must be
// what is left of them after one cut.
void MessageLedger::closeGap(quint32 upTo, const QByteArray &stray)
{
    QByteArray gap;
    for (; m_next < upTo; ++m_next) {
        gap.append(m_pending.front());
        m_pending.pop_front();
        m_missing.append(m_next);
    }
    if (!isOneCut(gap, stray))
        ++m_damaged;
}

void MessageLedger::arrivedLate(const FoundFrame &found)
{
    ++m_outOfOrder;
    // Counted once, as out of order, and no longer as missing.
    const auto at = std::lower_bound(m_missing.begin(), m_missing.end(), found.sequence);
    // A second copy of a delivered message is not in the list, so it only adds to outOfOrder.
    if (at != m_missing.end() && *at == found.sequence)
        m_missing.erase(at);
    // Stray bytes before a late frame are never matched against a gap, so any at all count as
    // damage.
    if (!found.strayBefore.isEmpty())
        ++m_damaged;
}

LossTally MessageLedger::tally(const DropWindows &windows) const
{
    LossTally tally;
    for (const quint32 sequence : m_missing) {
        // Per LossTally, an offset of 0 means the message was sent while the connection was down,
        // and a negative one means it was sent before a close.
        const qint64 offset = windows.offsetFromDown(m_sendNanos.at(sequence));
        const qint64 bytes = m_sizes.at(sequence);
        if (offset == 0) {
            ++tally.downMessages;
            tally.downBytes += bytes;
        } else if (windows.allowsLoss(m_sendNanos.at(sequence))) {
            ++(offset < 0 ? tally.edgeBeforeMessages : tally.edgeAfterMessages);
            tally.edgeBytes += bytes;
            tally.widestEdgeNanos = qMax(tally.widestEdgeNanos, qAbs(offset));
        } else {
            ++tally.lostMessages;
            tally.lostBytes += bytes;
        }
    }
    return tally;
}
