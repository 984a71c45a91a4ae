#include "ByteQueue.h"

void ByteQueue::append(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    m_pieces.append(bytes);
    m_size += bytes.size();
}

QByteArray ByteQueue::take(qint64 maxLength)
{
    QByteArray taken;
    taken.reserve(qsizetype(qMin(maxLength, m_size)));
    while (!m_pieces.isEmpty() && taken.size() < maxLength) {
        const QByteArray &head = m_pieces.first();
        const qsizetype length =
            qsizetype(qMin<qint64>(head.size() - m_headOffset, maxLength - taken.size()));
        taken.append(head.constData() + m_headOffset, length);
        m_headOffset += length;
        if (m_headOffset == head.size()) {
            m_pieces.removeFirst();
            m_headOffset = 0;
        }
    }
    m_size -= taken.size();
    return taken;
}

void ByteQueue::clear()
{
    m_pieces.clear();
    m_headOffset = 0;
    m_size = 0;
}
