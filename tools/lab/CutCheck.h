#pragma once

#include <QByteArrayView>

// Whether got is sent with at most one stretch taken out: a start of sent followed by an
// end of it. A dropped connection takes out one stretch of a stream and nothing else, so
// bytes that fit no such cut were damaged, added or moved.
bool isOneCut(QByteArrayView sent, QByteArrayView got);
