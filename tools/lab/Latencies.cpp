/*
 * Summarises nanosecond samples as microseconds, sorting a copy so that samples keep arrival
 * order.
 */
#include "Latencies.h"

#include <algorithm>
#include <cmath>
#include <numeric>

double Latencies::percentileMicros(double percent) const
{
    if (m_samples.isEmpty())
        return 0;
    QList<qint64> sorted = m_samples;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank: with 10 samples, p99 is ceil(9.9) = 10, the largest, and p50 is ceil(5) = 5,
    // the fifth. qBound keeps percent 0 at the smallest.
    const auto rank = qsizetype(std::ceil(percent / 100.0 * double(sorted.size())));
    return double(sorted.at(qBound<qsizetype>(1, rank, sorted.size()) - 1)) / 1000.0;
}

double Latencies::meanMicros() const
{
    if (m_samples.isEmpty())
        return 0;
    const double total = std::accumulate(m_samples.cbegin(), m_samples.cend(), 0.0);
    return total / double(m_samples.size()) / 1000.0;
}
