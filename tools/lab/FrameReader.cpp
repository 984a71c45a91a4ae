#include "FrameReader.h"

#include "SoakFrame.h"

QList<FoundFrame> FrameReader::feed(QByteArrayView bytes)
{
    m_received += bytes.size();
    m_buffer.append(bytes);
    QList<FoundFrame> found;
    while (step(found, false)) {
    }
    m_buffer.remove(0, m_at);
    m_at = 0;
    return found;
}

QList<FoundFrame> FrameReader::finish()
{
    QList<FoundFrame> found;
    while (step(found, true)) {
    }
    m_buffer.clear();
    m_at = 0;
    return found;
}

// One frame taken, or one byte found stray; false when more bytes are needed to go on.
// At the end of the stream a frame that cannot be completed is stray too.
bool FrameReader::step(QList<FoundFrame> &found, bool final)
{
    const qsizetype start = m_buffer.indexOf(SoakFrame::Magic, m_at);
    if (start < 0) {
        // The last bytes may be the beginning of a magic split between two reads.
        const qsizetype keep = final ? 0 : SoakFrame::Magic.size() - 1;
        straySoFar(qMax(m_at, m_buffer.size() - keep));
        return false;
    }
    straySoFar(start);
    const QByteArrayView rest = QByteArrayView(m_buffer).sliced(start);
    if (rest.size() < SoakFrame::HeaderSize)
        return final && skipByte();
    const qsizetype payload = SoakFrame::payloadLength(rest);
    if (payload > SoakFrame::MaxPayload)
        return skipByte();
    const qsizetype size = SoakFrame::Overhead + payload;
    if (rest.size() < size)
        return final && skipByte();
    if (!SoakFrame::intact(rest.first(size)))
        return skipByte();
    found.append({SoakFrame::sequence(rest), rest.first(size).toByteArray(), m_stray});
    m_stray.clear();
    m_at = start + size;
    return true;
}

bool FrameReader::skipByte()
{
    straySoFar(m_at + 1);
    return true;
}

void FrameReader::straySoFar(qsizetype end)
{
    m_stray.append(QByteArrayView(m_buffer).sliced(m_at, end - m_at));
    m_at = end;
}
