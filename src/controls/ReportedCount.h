#pragma once

#include <QtGlobal>

// The controls announce byte counts as 16-bit signed numbers, as the events that carry them
// always have; a larger count is announced as the largest one.
constexpr int MaxReportedCount = 32767;

constexpr int reportedCount(qint64 bytes)
{
    return int(qMin<qint64>(bytes, MaxReportedCount));
}
