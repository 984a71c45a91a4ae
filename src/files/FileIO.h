#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Whole-file operations on the system calls, so that every failure is reported with the
// operating system's own number and text (Qt's file classes lose both in places), and so that
// a short write can never pass for a complete one.
namespace FileAccess
{

// Hands the file's content to `consume` block by block. Throws Failure.
void readBlocks(const QString &path, const std::function<void(const char *, qint64)> &consume);

// Replaces the file with `bytes`: they go to a new file beside it, are flushed to disk and
// only then renamed over it, so a failed or interrupted write leaves the old file whole. The
// old file's permissions are kept; a symbolic link is followed. Throws Failure.
void replaceFile(const QString &path, const QByteArray &bytes);

// Creates the file, or empties it when it exists, and writes `bytes`. Throws Failure.
void createFile(const QString &path, const QByteArray &bytes);

// Appends `bytes` to a file that must exist already. Throws Failure.
void appendToFile(const QString &path, const QByteArray &bytes);

} // namespace FileAccess
