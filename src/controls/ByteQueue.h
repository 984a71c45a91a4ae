#pragma once

#include <QByteArray>
#include <QList>

// Bytes in the order they came, in pieces of a fixed size: taking from the front copies only
// what is taken, however much waits behind it. Bytes are copied in rather than kept as
// handed over, since an array Qt hands over can hold far more memory than bytes.
class ByteQueue
{
public:
    void append(const QByteArray &bytes);
    // Up to maxLength bytes from the front, removed from the queue.
    QByteArray take(qint64 maxLength);
    void clear();

    qint64 size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

private:
    static constexpr qsizetype PieceSize = 64 * 1024;

    QList<QByteArray> m_pieces;
    qsizetype m_headOffset = 0;
    qint64 m_size = 0;
};
