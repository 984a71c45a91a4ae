#include "FreeFileName.h"

#include <QFile>
#include <QFileInfo>

namespace FileAccess
{

namespace
{

// Enough for any number of copies that can pile up in practice; the search must end.
constexpr int MaxCandidates = 1000;

bool isTaken(const QString &name)
{
    const QFileInfo info(name);
    return info.exists() || info.isSymLink();
}

} // namespace

QString renameToFreeName(const QString &path, const QString &stem, const QString &suffix)
{
    for (int n = 1; n <= MaxCandidates; ++n) {
        const QString candidate =
            n == 1 ? stem + suffix : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
        if (isTaken(candidate))
            continue;
        // QFile::rename refuses an existing destination, so a name taken meanwhile is safe.
        return QFile::rename(path, candidate) ? candidate : QString();
    }
    return {};
}

} // namespace FileAccess
