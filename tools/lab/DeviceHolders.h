#pragma once

#include <QString>
#include <QStringList>

// Other processes that have a device open, as "pid:name". On a shared machine a program
// left running with a stale comN link can open a recycled pseudo-terminal and eat bytes;
// a run that sees more holders than its one bridge says so instead of blaming the bridge.
QStringList deviceHolders(const QString &devicePath);
