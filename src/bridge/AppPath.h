#pragma once

#include <QString>

// The program's folder with exactly one trailing separator, so that file names can be
// appended to it as they are.
inline QString resolveAppPath(const QString &directory)
{
    if (directory.endsWith(QLatin1Char('/')))
        return directory;
    return directory + QLatin1Char('/');
}
