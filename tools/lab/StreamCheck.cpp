#include "StreamCheck.h"

#include <algorithm>
#include <cstring>

namespace
{
// Long enough that a pseudo-random stretch matches only its true place.
constexpr qsizetype ResyncLength = 16;
} // namespace

StreamCheck::StreamCheck(QByteArray expected) : m_expected(std::move(expected)) {}

void StreamCheck::feed(QByteArrayView bytes)
{
    m_received += bytes.size();
    if (m_unplaced.isEmpty()) {
        consume(bytes);
        return;
    }
    QByteArray joined;
    joined.swap(m_unplaced);
    joined.append(bytes);
    consume(joined);
}

QString StreamCheck::verdict() const
{
    if (corrupt())
        return QStringLiteral("corrupt");
    return m_gaps == 0 ? QStringLiteral("exact") : QStringLiteral("gaps");
}

void StreamCheck::consume(QByteArrayView data)
{
    while (!data.isEmpty() && !m_corrupt) {
        data = data.sliced(matchRun(data));
        if (data.isEmpty())
            return;
        if (data.size() < ResyncLength) {
            m_unplaced = data.toByteArray();
            return;
        }
        m_corrupt = !resync(data);
    }
}

// Length of the leading part of data that continues the stream where it stands.
qsizetype StreamCheck::matchRun(QByteArrayView data)
{
    const qsizetype room = qMin<qsizetype>(data.size(), m_expected.size() - m_position);
    const char *want = m_expected.constData() + m_position;
    qsizetype run = room;
    if (std::memcmp(data.data(), want, size_t(room)) != 0)
        run = std::mismatch(data.data(), data.data() + room, want).first - data.data();
    m_position += run;
    return run;
}

// Moves the stream position to where data starts, if that is further on.
bool StreamCheck::resync(QByteArrayView data)
{
    const QByteArrayView rest = QByteArrayView(m_expected).sliced(m_position);
    const qsizetype found = rest.indexOf(data.first(ResyncLength), 1);
    if (found < 0)
        return false;
    ++m_gaps;
    m_missing += found;
    m_position += found;
    return true;
}
