#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

// Holds a serial device against other programs the way they hold one against each other,
// and refuses a device that one of them holds: a lock file in the shared lock folder that
// names a running process, or an exclusive flock on the device. A lock file of a process
// that is gone is stale and replaced. Failures are raised as Failure.
//
// QSerialPort takes a lock file of its own three-line form whenever it opens a device, and
// cannot be told not to; it takes the other forms, and any lock file older than 30 s that
// nobody flocks, for stale, and writes over them. So this check comes before it opens, and
// its file is replaced by ours in the form every program reads once the device is open.
class DeviceLock
{
public:
    DeviceLock() = default;
    ~DeviceLock() { release(); }
    DeviceLock(const DeviceLock &) = delete;
    DeviceLock &operator=(const DeviceLock &) = delete;

    // Before the device is opened: raises a failure when another process holds it, leaving
    // the device and that program's lock file as they are; otherwise takes the flock. A
    // device that cannot be opened here is left to the opener to report.
    void claim(const QString &devicePath);
    // Once the device is open: puts this process's lock file in place, over the serial
    // library's own one of the same name. Without a writable folder the flock alone holds.
    void announce();
    // After the device is closed.
    void release();

    struct FileId {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const FileId &) const = default;
    };

private:
    void refuseIfLockFileHeld(const QString &devicePath);
    void takeFlock(const QString &devicePath);
    void removeStaleLockFile();
    bool placeLockFile(const QString &temporaryPath);

    QString m_lockPath;
    int m_deviceFd = -1;
    int m_lockFd = -1;
    // The stale lock file that claim() found: removed only if it is still that file.
    std::optional<FileId> m_stale;
};
