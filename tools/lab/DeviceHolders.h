#pragma once

#include <QString>
#include <QStringList>

// Other processes than this one that have a device open, as "pid:name".
QStringList deviceHolders(const QString &devicePath);
