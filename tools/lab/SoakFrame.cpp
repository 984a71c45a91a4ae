/*
 * Builds and checks the soak run's frames. make writes the magic, the little-endian sequence
 * number and payload length, the payload, and last a checksum over everything between the magic
 * and the checksum. intact first checks that the size, magic and declared length agree, then
 * recomputes that checksum. sequence and payloadLength read header fields in place.
 */
#include "SoakFrame.h"

#include <QtEndian>

#include <cstring>

namespace SoakFrame
{

namespace
{

quint32 fnv1a(QByteArrayView bytes)
{
    quint32 hash = 2166136261u;
    for (const char byte : bytes) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return hash;
}

QByteArrayView checkedPart(QByteArrayView frame)
{
    // Skips the 4 magic bytes and the 4 trailing checksum bytes. A 5-byte payload gives a 19-byte
    // frame, and this covers bytes 4 to 14.
    return frame.sliced(Magic.size(), frame.size() - Magic.size() - 4);
}

} // namespace

QByteArray make(quint32 sequence, QByteArrayView payload)
{
    QByteArray frame(Overhead + payload.size(), Qt::Uninitialized);
    char *at = frame.data();
    std::memcpy(at, Magic.data(), size_t(Magic.size()));
    qToLittleEndian(sequence, at + 4);
    qToLittleEndian(quint16(payload.size()), at + 8);
    std::memcpy(at + HeaderSize, payload.data(), size_t(payload.size()));
    // The checksum is taken from the finished frame, so it must come after the header and payload
    // are written.
    qToLittleEndian(fnv1a(checkedPart(frame)), at + HeaderSize + payload.size());
    return frame;
}

quint32 sequence(QByteArrayView bytes)
{
    return qFromLittleEndian<quint32>(bytes.data() + 4);
}

qsizetype payloadLength(QByteArrayView bytes)
{
    return qFromLittleEndian<quint16>(bytes.data() + 8);
}

bool intact(QByteArrayView frame)
{
    // A declared length that disagrees with the size rejects the frame before any checksum is
    // read.
    if (frame.size() < Overhead || !frame.startsWith(Magic) ||
        payloadLength(frame) != frame.size() - Overhead)
        return false;
    return fnv1a(checkedPart(frame)) == qFromLittleEndian<quint32>(frame.data() + frame.size() - 4);
}

} // namespace SoakFrame
