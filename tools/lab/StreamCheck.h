#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Checks bytes as they arrive against the stream that was sent. A run that loses whole
// stretches (a bridge dropping what it cannot queue) still counts as ordered: the check
// finds where the received bytes pick up again further on. Anything that matches no later
// place in the sent stream is corruption.
class StreamCheck
{
public:
    explicit StreamCheck(QByteArray expected);

    void feed(QByteArrayView bytes);

    qint64 received() const { return m_received; }
    qint64 expectedSize() const { return m_expected.size(); }
    // How far into the sent stream the received bytes reach.
    qint64 position() const { return m_position; }
    int gaps() const { return m_gaps; }
    qint64 missing() const { return m_missing; }
    // Bytes that matched nothing, or a trailing piece too short to place, are corruption.
    bool corrupt() const { return m_corrupt || !m_unplaced.isEmpty(); }
    // Everything received so far is exactly the start of the sent stream.
    bool exactPrefix() const { return !corrupt() && m_gaps == 0; }
    bool complete() const { return exactPrefix() && m_position == m_expected.size(); }
    // "exact", "gaps" or "corrupt", for result lines.
    QString verdict() const;

private:
    qsizetype matchRun(QByteArrayView data);
    bool resync(QByteArrayView data);
    void consume(QByteArrayView data);

    QByteArray m_expected;
    QByteArray m_unplaced;
    qint64 m_received = 0;
    qint64 m_position = 0;
    qint64 m_missing = 0;
    int m_gaps = 0;
    bool m_corrupt = false;
};
