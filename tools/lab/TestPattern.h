#pragma once

#include <QByteArray>
#include <QtGlobal>

// Pseudo-random bytes that both ends of a load run can regenerate from the seed alone,
// so the receiver checks content and order without the two sides sharing a buffer.
QByteArray testPattern(qsizetype size, quint64 seed = 1);
