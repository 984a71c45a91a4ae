#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// A whole, intact soak frame found in a byte stream, and the bytes between it and the frame
// before that were no frame: pieces of cut messages, or damage.
struct FoundFrame {
    quint32 sequence = 0;
    QByteArray frame;
    QByteArray strayBefore;
};

// Finds soak frames in a byte stream that arrives in pieces of any size. A frame is taken
// only when its checksum holds; anything else is stray, and the search goes on one byte
// further, so a cut message never hides a whole one behind it.
class FrameReader
{
public:
    QList<FoundFrame> feed(QByteArrayView bytes);
    // The stream has ended: frames still found in what is held, then leftover() is the rest.
    QList<FoundFrame> finish();
    const QByteArray &leftover() const { return m_stray; }
    qint64 received() const { return m_received; }

private:
    bool step(QList<FoundFrame> &found, bool final);
    bool skipByte();
    void straySoFar(qsizetype end);

    QByteArray m_buffer;
    qsizetype m_at = 0;
    QByteArray m_stray;
    qint64 m_received = 0;
};
