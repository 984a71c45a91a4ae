/*
 * Splits the bytes the server receives into pieces that are either a whole expected command or
 * other bytes, keeping their order. expect queues what the Switcher sent, feed appends to a buffer
 * and repeatedly cuts out the earliest pending command found, releasing the bytes before it, and
 * flush releases whatever is still held. m_pending and m_buffer carry over between calls.
 */
#include "CommandMatcher.h"

namespace
{
// The demo sends one command every two seconds; a few dozen cover any reconnect.
constexpr qsizetype MaxPending = 32;
} // namespace

void CommandMatcher::expect(const QByteArray &command)
{
    m_pending.append(command);
    // Past 32 queued commands the oldest is dropped, so a command the bridge lost stops being
    // looked for.
    if (m_pending.size() > MaxPending)
        m_pending.removeFirst();
}

QList<CommandMatcher::Piece> CommandMatcher::feed(QByteArrayView bytes)
{
    m_buffer.append(bytes);
    QList<Piece> pieces;
    for (Found found = earliestCommand(); found.at >= 0; found = earliestCommand()) {
        if (found.at > 0)
            pieces.append({false, m_buffer.left(found.at)});
        const QByteArray command = m_pending.at(found.index);
        pieces.append({true, command});
        // Commands queued before the one found count as lost: with A, B, C pending and B found, A
        // and B go and C stays.
        m_pending.remove(0, found.index + 1);
        m_buffer.remove(0, found.at + command.size());
    }
    // Bytes up to the longest tail that starts a pending command are settled; buffer "xxPI" with
    // "PING 1\r\n" pending settles 2 and holds "PI".
    const qsizetype settled = possibleCommandStart();
    if (settled > 0) {
        pieces.append({false, m_buffer.left(settled)});
        m_buffer.remove(0, settled);
    }
    return pieces;
}

QList<CommandMatcher::Piece> CommandMatcher::flush()
{
    if (m_buffer.isEmpty())
        return {};
    QList<Piece> pieces{{false, m_buffer}};
    m_buffer.clear();
    return pieces;
}

CommandMatcher::Found CommandMatcher::earliestCommand() const
{
    Found found;
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        const qsizetype at = m_buffer.indexOf(m_pending.at(i));
        // Only a strictly earlier position replaces the pick, so at a tie the command queued first
        // wins.
        if (at >= 0 && (found.at < 0 || at < found.at))
            found = {at, i};
    }
    return found;
}

// Where the longest tail of the buffer that could still grow into a command begins.
qsizetype CommandMatcher::possibleCommandStart() const
{
    // Tails are tried longest first; with no match, or nothing pending, the whole buffer is
    // settled.
    for (qsizetype start = 0; start < m_buffer.size(); ++start) {
        const QByteArrayView tail = QByteArrayView(m_buffer).sliced(start);
        for (const QByteArray &command : m_pending) {
            if (command.startsWith(tail))
                return start;
        }
    }
    return m_buffer.size();
}
