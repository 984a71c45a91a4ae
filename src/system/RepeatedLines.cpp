/*
 * Filters lines through a short memory of recent distinct lines: write() either passes a line to
 * the sink or holds it back and counts it, and flush() turns the count into one summary. m_seen,
 * m_held, m_heldCount and m_lastWritten are shared by every step. A held line refreshes its
 * lastSeen, so the window keeps sliding for as long as the repeats go on.
 */
#include "RepeatedLines.h"

#include <algorithm>

RepeatedLines::RepeatedLines(Sink sink, Clock clock)
    : m_sink(std::move(sink)), m_clock(std::move(clock))
{
}

void RepeatedLines::write(const QString &line, int showsBeforeHeld)
{
    const auto now = m_clock();
    if (isRepeat(line, now, showsBeforeHeld)) {
        hold(line, now);
        // m_lastWritten moves only on a shown line or a summary, so unbroken repeats bring one
        // summary every five minutes.
        if (now - m_lastWritten >= SummaryInterval)
            flush();
        return;
    }
    // The summary speaks of the lines above it, so it comes before the new one.
    flush();
    show(line, now);
}

void RepeatedLines::flush()
{
    if (m_heldCount == 0)
        return;
    m_sink(summary());
    m_held.clear();
    m_heldCount = 0;
    m_lastWritten = m_clock();
}

bool RepeatedLines::isRepeat(const QString &line, std::chrono::steady_clock::time_point now,
                             int showsBeforeHeld) const
{
    return std::any_of(m_seen.cbegin(), m_seen.cend(), [&](const Seen &seen) {
        return seen.line == line && now - seen.lastSeen < Window && seen.shows >= showsBeforeHeld;
    });
}

void RepeatedLines::hold(const QString &line, std::chrono::steady_clock::time_point now)
{
    for (Seen &seen : m_seen) {
        if (seen.line == line)
            seen.lastSeen = now;
    }
    if (!m_held.contains(line))
        m_held.append(line);
    ++m_heldCount;
}

void RepeatedLines::show(const QString &line, std::chrono::steady_clock::time_point now)
{
    int shows = 1;
    std::erase_if(m_seen, [&](const Seen &seen) {
        if (seen.line != line)
            return false;
        if (now - seen.lastSeen < Window)
            shows = seen.shows + 1;
        return true;
    });
    m_seen.push_back({line, now, shows});
    // The oldest of the four remembered lines is dropped, and a line pushed out can no longer be
    // held back.
    if (m_seen.size() > Remembered)
        m_seen.erase(m_seen.begin());
    m_sink(line);
    m_lastWritten = now;
}

QString RepeatedLines::summary() const
{
    // Lines are held back only while they are remembered, so each has a place among them.
    const auto oldest = std::find_if(m_seen.cbegin(), m_seen.cend(), [this](const Seen &seen) {
        return m_held.contains(seen.line);
    });
    // Example: with seen [X, A, B] and A and B held, reach is 2, giving "of the last 2 lines";
    // with only B held, reach is 1.
    const auto reach = m_seen.cend() - oldest;
    const QString repeats = m_heldCount == 1 ? QStringLiteral("repeat") : QStringLiteral("repeats");
    if (reach == 1)
        return QStringLiteral("(%1 %2 of the last line)").arg(m_heldCount).arg(repeats);
    return QStringLiteral("(%1 %2 of the last %3 lines)").arg(m_heldCount).arg(repeats).arg(reach);
}
