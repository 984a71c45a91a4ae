#include "ByteQueue.h"

void ByteQueue::append(const QByteArray &bytes)
{
    qsizetype copied = 0;
    while (copied < bytes.size()) {
        if (m_pieces.isEmpty() || m_pieces.last().size() == PieceSize) {
            m_pieces.append(QByteArray());
            m_pieces.last().reserve(PieceSize);
        }
        QByteArray &tail = m_pieces.last();
        const qsizetype length = qMin(PieceSize - tail.size(), bytes.size() - copied);
        tail.append(bytes.constData() + copied, length);
        copied += length;
    }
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
