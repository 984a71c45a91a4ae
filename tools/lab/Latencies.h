#pragma once

#include <QList>
#include <QtGlobal>

// Round-trip times of one run, summarised the way the benchmark reports them.
class Latencies
{
public:
    void add(qint64 nanoseconds) { m_samples.append(nanoseconds); }
    qsizetype count() const { return m_samples.size(); }
    // Nearest-rank percentile in microseconds; 0 when there are no samples.
    double percentileMicros(double percent) const;
    double meanMicros() const;
    double maxMicros() const { return percentileMicros(100); }

private:
    QList<qint64> m_samples;
};
