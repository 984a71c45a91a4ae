#pragma once

#include <QByteArray>
#include <QList>

class QIODevice;

// Bytes in the order they came, in pieces of a fixed size: taking from the front copies only
// what is taken, however much waits behind it. Bytes are read in rather than kept as an
// array Qt hands over, which can hold far more memory than bytes.
class ByteQueue
{
public:
    // Reads up to `count` bytes from the device straight into the queue, without an array of
    // its own in between. Returns how many it read.
    qint64 appendFrom(QIODevice &device, qint64 count);
    // Up to maxLength bytes from the front, removed from the queue.
    QByteArray take(qint64 maxLength);
    void clear();

    qint64 size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

private:
    static constexpr qsizetype PieceSize = 64 * 1024;

    // The piece the next bytes go into, with room for at least one.
    QByteArray &tailWithRoom();

    QList<QByteArray> m_pieces;
    qsizetype m_headOffset = 0;
    qint64 m_size = 0;
};
