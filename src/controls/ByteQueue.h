#pragma once

#include <QByteArray>
#include <QList>

// Bytes in the order they came, kept as the pieces they came in: taking from the front
// copies only what is taken, however much waits behind it.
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
    QList<QByteArray> m_pieces;
    qsizetype m_headOffset = 0;
    qint64 m_size = 0;
};
