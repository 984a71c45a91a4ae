#include "TestPattern.h"

#include <cstring>

namespace
{

// splitmix64: cheap, and every output word differs, so no short run repeats by accident.
quint64 nextWord(quint64 &state)
{
    quint64 z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

} // namespace

QByteArray testPattern(qsizetype size, quint64 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint64 state = seed;
    for (qsizetype at = 0; at < size; at += 8) {
        const quint64 word = nextWord(state);
        std::memcpy(bytes.data() + at, &word, size_t(qMin<qsizetype>(8, size - at)));
    }
    return bytes;
}
