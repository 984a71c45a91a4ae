#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

// The lock files that programs on one machine leave for each other in a shared folder:
// "LCK..<device>" naming the process that holds the device. They come in an ASCII form (the
// process id, usually as ten digits right-aligned, alone on a line or followed by more text
// such as "program user") and an old binary form (the id as a native four-byte integer).
namespace LockFile
{

// The shared folder, /var/lock unless VELKBRIX_LOCK_DIR names another (tests use their own).
QString folder();
// "/dev/ttyUSB0" -> "<folder>/LCK..ttyUSB0", "/dev/pts/3" -> "<folder>/LCK..pts_3".
QString pathFor(const QString &devicePath);

// The process a lock file names, or 0 when its contents name none.
pid_t holderOf(QByteArrayView contents);
// This process's lock in the common form.
QByteArray contentsFor(pid_t pid);
// True unless the process is known to be gone.
bool isRunning(pid_t pid);

} // namespace LockFile
