#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Whole-file operations on the system calls, so that every failure is reported with the
// operating system's own number and text (Qt's file classes lose both in places), and so that
// a short write can never pass for a complete one. Only regular files are ever opened or
// replaced: a pipe or a device under one of the program's names could block it or be destroyed,
// whether it stands there itself or a symbolic link names it.
namespace FileAccess
{

// Hands the content of the regular file that `path` names, through links too, to `consume`
// block by block. Throws Failure.
void readBlocks(const QString &path, const std::function<void(const char *, qint64)> &consume);

// Replaces the file with `bytes`: they go to a new file, are flushed to disk and only then
// renamed over the old one, so a failed or interrupted write leaves the old file whole.
// - A regular file is replaced in place and keeps its permissions.
// - A symbolic link to a regular file stays; the file it names is replaced in its own folder.
// - A link to anything else, or to nothing, is itself replaced by the new file.
// - A pipe, device or directory under the name itself is left alone: that throws.
// Throws Failure.
void replaceFile(const QString &path, const QByteArray &bytes);

// Appends `bytes` to the regular file that `path` names, through links too. Throws Failure.
void appendToFile(const QString &path, const QByteArray &bytes);

// Copies the regular file that `source` names to `destination`, a name that must still be
// free. Throws Failure.
void copyFile(const QString &source, const QString &destination);

// The size of the regular file that `path` names, through links too; -1 when it names none.
qint64 regularFileSize(const QString &path);

} // namespace FileAccess
