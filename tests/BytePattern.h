#pragma once

#include <QByteArray>

// Bytes whose order shows: a shifted, repeated or dropped stretch cannot match by chance.
inline QByteArray bytePattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}
