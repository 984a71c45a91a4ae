/*
 * Tests for one cut by measuring how much of got matches the start and the end of sent.
 */
#include "CutCheck.h"

#include <algorithm>

bool isOneCut(QByteArrayView sent, QByteArrayView got)
{
    if (got.size() > sent.size())
        return false;
    const qsizetype head = std::mismatch(got.begin(), got.end(), sent.begin()).first - got.begin();
    const qsizetype tail =
        std::mismatch(got.rbegin(), got.rend(), sent.rbegin()).first - got.rbegin();
    // Head and tail may overlap: sent "abab", got "ab" gives head 2, tail 2.
    return head + tail >= got.size();
}
