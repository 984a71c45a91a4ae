#pragma once

#include <QByteArrayView>
#include <QString>

// Bytes as a quoted line a person can read: printable ASCII as it is, the usual control
// characters as \r \n \t, everything else as \xHH. Never decodes text.
QString visible(QByteArrayView bytes);
