#include "FreeFileName.h"

#include "FileIO.h"
#include "controls/Failure.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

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

// Hands the first free name to `place`, which must refuse a name taken meanwhile.
QString placeAtFreeName(const QString &stem, const QString &suffix,
                        const std::function<bool(const QString &)> &place)
{
    for (int n = 1; n <= MaxCandidates; ++n) {
        const QString candidate =
            n == 1 ? stem + suffix : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
        if (isTaken(candidate))
            continue;
        return place(candidate) ? candidate : QString();
    }
    return {};
}

} // namespace

QString renameToFreeName(const QString &path, const QString &stem, const QString &suffix)
{
    // Never QFile::rename: where the system's rename fails it copies, and a copy made that way
    // takes the default permissions, whoever may read the original.
    return placeAtFreeName(stem, suffix, [&path](const QString &candidate) {
        try {
            renameToFree(path, candidate);
            return true;
        } catch (const Failure &) {
            return false;
        }
    });
}

QString copyToFreeName(const QString &path, const QString &stem, const QString &suffix)
{
    return placeAtFreeName(stem, suffix, [&path](const QString &candidate) {
        try {
            copyFile(path, candidate);
            return true;
        } catch (const Failure &) {
            return false;
        }
    });
}

} // namespace FileAccess
