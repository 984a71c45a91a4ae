#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Whole-file operations on the system calls, so that every failure is reported with the
// operating system's own number and text (Qt's file classes lose both in places), and so that
// a short write can never pass for a complete one. Only regular files are ever opened or
// replaced: a pipe or a device under one of the program's names could block it or be destroyed,
// whether it stands there itself or a symbolic link names it.
//
// A symbolic link is followed only when the link and its folder both belong to the user
// running the program or to root (see Descriptor.h); any other link is never opened through:
// reads and appends refuse it (ELOOP) and a replacement replaces the link itself.
namespace FileAccess
{

// Hands the content of the regular file that `path` names, through a link that may be
// followed too, to `consume` block by block. Throws Failure.
void readBlocks(const QString &path, const std::function<void(const char *, qint64)> &consume);

// Replaces the file with `bytes`: they go to a new file, are flushed to disk and only then
// renamed over the old one, so a failed or interrupted write leaves the old file whole.
// - A regular file is replaced in place and keeps its permissions.
// - A symbolic link that may be followed to a regular file stays; the file it names is
//   replaced in its own folder.
// - A link to anything else, to nothing, or one that may not be followed is itself replaced
//   by the new file; what it names is never opened.
// - A pipe, device or directory under the name itself is left alone: that throws.
// The new file is named `<name>.velkbrix-new-<16 hex digits>` until the rename, and held
// locked (flock) while it is written; removeStrayTemporaries() recognises that form.
// Throws Failure.
void replaceFile(const QString &path, const QByteArray &bytes);

// Appends `bytes` to the regular file that `path` names, through a link that may be
// followed too. Throws Failure.
void appendToFile(const QString &path, const QByteArray &bytes);

// Copies the regular file that `source` names (through a link that may be followed) to
// `destination`, a name that must still be free. The copy gets the source's permissions
// at most (without execute bits), never wider. Throws Failure.
void copyFile(const QString &source, const QString &destination);

// Renames `source` to `destination`, a name that must still be free, in the same folder; a
// link moves as a link, and nothing is ever copied. Throws Failure.
void renameToFree(const QString &source, const QString &destination);

// The size of the regular file that `path` names, through a link that may be followed too;
// -1 when it names none.
qint64 regularFileSize(const QString &path);

// Whether `path` is a symbolic link that is not to be followed.
bool isRefusedLink(const QString &path);

// Removes what an interrupted replaceFile() of `folder`/name left, for each of `names`:
// only regular files of the user running the program, not links, with no other name, no
// longer held by a writer, whose name is exactly a temporary's. Never fails.
void removeStrayTemporaries(const QString &folder, const QStringList &names);

} // namespace FileAccess
