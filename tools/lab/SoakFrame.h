#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// The soak run's own framing, so a receiver can tell whole messages from cut or damaged
// ones in a byte stream the bridge carries without framing:
//   magic (4) | sequence number (4, little-endian) | payload length (2, little-endian)
//   | payload | checksum (4, FNV-1a over sequence number, length and payload)
namespace SoakFrame
{
inline constexpr QByteArrayView Magic("\xA5\x5A"
                                      "SK",
                                      4);
inline constexpr qsizetype HeaderSize = 10;
inline constexpr qsizetype Overhead = HeaderSize + 4;
inline constexpr qsizetype MaxPayload = 1024;

QByteArray make(quint32 sequence, QByteArrayView payload);
// Reads the header at the start of bytes, which must hold at least HeaderSize of them.
quint32 sequence(QByteArrayView bytes);
qsizetype payloadLength(QByteArrayView bytes);
// Whether a whole frame's checksum matches what it carries.
bool intact(QByteArrayView frame);
} // namespace SoakFrame
