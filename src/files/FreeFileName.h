#pragma once

#include <QString>

namespace FileAccess
{

// Renames `path` to `stem + suffix`, or, when that name is taken, to the first free one of
// `stem + " (2)" + suffix`, `stem + " (3)" + suffix`... so that no existing file is ever
// replaced. Returns the new name, or an empty text when the file could not be renamed.
QString renameToFreeName(const QString &path, const QString &stem, const QString &suffix);

// The same, but copies the regular file that `path` names (through a link that may be
// followed, see FileIO.h) and leaves it where it is; the copy gets no wider permissions.
QString copyToFreeName(const QString &path, const QString &stem, const QString &suffix);

} // namespace FileAccess
