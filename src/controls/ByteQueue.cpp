/*
 * Keeps bytes in fixed-size pieces: reads fill the last piece and open a new one when it is full,
 * while takes copy from the first piece starting at m_headOffset. m_size tracks the bytes added
 * minus those taken.
 */
#include "ByteQueue.h"

#include <QIODevice>

QByteArray &ByteQueue::tailWithRoom()
{
    if (m_pieces.isEmpty() || m_pieces.last().size() == PieceSize) {
        m_pieces.append(QByteArray());
        m_pieces.last().reserve(PieceSize);
    }
    return m_pieces.last();
}

qint64 ByteQueue::appendFrom(QIODevice &device, qint64 count)
{
    qint64 read = 0;
    while (read < count) {
        QByteArray &tail = tailWithRoom();
        const qsizetype used = tail.size();
        const qsizetype length = qsizetype(qMin<qint64>(PieceSize - used, count - read));
        tail.resize(used + length);
        // The tail grows first so the device writes straight into it. It is then cut back to what
        // arrived, and a read of 0 or -1 ends the loop with the count so far.
        const qint64 got = device.read(tail.data() + used, length);
        tail.resize(used + qMax<qint64>(got, 0));
        if (got <= 0)
            break;
        read += got;
        m_size += got;
    }
    return read;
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
        // A fully consumed head piece is dropped, and the offset starts over in the next one.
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
