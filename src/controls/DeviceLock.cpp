#include "DeviceLock.h"
#include "Failure.h"
#include "LockFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Longer than any lock file form; only the start of one is read.
constexpr int LockFileReadLimit = 128;

struct LockFileState {
    enum { Absent, Unreadable, Readable } kind = Absent;
    pid_t holder = 0;
    DeviceLock::FileId id;
};

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

std::optional<DeviceLock::FileId> idOf(const QString &path)
{
    struct stat status = {};
    if (::lstat(encoded(path).constData(), &status) != 0)
        return std::nullopt;
    return DeviceLock::FileId{status.st_dev, status.st_ino};
}

// Only read: the file's bytes and times stay as they were. A FIFO or a link in its place is
// never followed or waited on.
LockFileState readLockFile(const QString &path)
{
    LockFileState state;
    const int fd =
        ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            state.kind = LockFileState::Unreadable;
        return state;
    }
    struct stat status = {};
    char contents[LockFileReadLimit];
    ssize_t length = -1;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        length = ::read(fd, contents, sizeof contents);
    ::close(fd);
    if (length < 0) {
        state.kind = LockFileState::Unreadable;
        return state;
    }
    state.kind = LockFileState::Readable;
    state.holder = LockFile::holderOf(QByteArrayView(contents, length));
    state.id = {status.st_dev, status.st_ino};
    return state;
}

Failure inUse(const QString &devicePath, const QString &reason)
{
    return Failure(EBUSY, QStringLiteral("%1 is in use: %2").arg(devicePath, reason));
}

} // namespace

void DeviceLock::claim(const QString &devicePath)
{
    release();
    m_lockPath = LockFile::pathFor(devicePath);
    refuseIfLockFileHeld(devicePath);
    takeFlock(devicePath);
    removeStaleLockFile();
}

// A lock file that names no process may be one still being written: it counts as held.
void DeviceLock::refuseIfLockFileHeld(const QString &devicePath)
{
    const LockFileState lock = readLockFile(m_lockPath);
    if (lock.kind == LockFileState::Absent)
        return;
    if (lock.kind == LockFileState::Unreadable || lock.holder == 0)
        throw inUse(devicePath, QStringLiteral("lock file %1 cannot be read").arg(m_lockPath));
    if (LockFile::isRunning(lock.holder))
        throw inUse(devicePath,
                    QStringLiteral("held by process %1 (%2)").arg(lock.holder).arg(m_lockPath));
    m_stale = lock.id;
}

// Opening the device changes nothing on it: it does not become our controlling terminal, the
// open waits for no carrier, and another holder's settings stay as they are.
void DeviceLock::takeFlock(const QString &devicePath)
{
    const int fd =
        ::open(encoded(devicePath).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_deviceFd = fd;
        return;
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        throw inUse(devicePath, QStringLiteral("another program holds a lock on it"));
}

void DeviceLock::removeStaleLockFile()
{
    if (m_stale && idOf(m_lockPath) == m_stale)
        ::unlink(encoded(m_lockPath).constData());
    m_stale.reset();
}

// Written under a name of its own and then linked into place, so nobody reads it half
// written; flocked while held, as the serial library's own lock file is, so that programs
// built on that library do not take it for stale.
void DeviceLock::announce()
{
    if (m_lockPath.isEmpty() || m_lockFd >= 0)
        return;
    const QString temporaryPath =
        QFileInfo(m_lockPath).path() + QStringLiteral("/LTMP.%1").arg(::getpid());
    ::unlink(encoded(temporaryPath).constData());
    const int fd = ::open(encoded(temporaryPath).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const QByteArray contents = LockFile::contentsFor(::getpid());
    const bool ready = ::fchmod(fd, 0644) == 0 &&
                       ::write(fd, contents.constData(), contents.size()) == contents.size() &&
                       ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (ready && placeLockFile(temporaryPath))
        m_lockFd = fd;
    else
        ::close(fd);
    ::unlink(encoded(temporaryPath).constData());
}

// A lock file already naming this process is the one the serial library made while opening
// the device; anything else there is left alone.
bool DeviceLock::placeLockFile(const QString &temporaryPath)
{
    const QByteArray from = encoded(temporaryPath);
    const QByteArray to = encoded(m_lockPath);
    if (::link(from.constData(), to.constData()) == 0)
        return true;
    if (errno != EEXIST || readLockFile(m_lockPath).holder != ::getpid())
        return false;
    return ::rename(from.constData(), to.constData()) == 0;
}

// The lock file goes only while it is still ours: the serial library removes the file of
// its own name when it closes the device, ours included.
void DeviceLock::release()
{
    if (m_lockFd >= 0) {
        struct stat ours = {};
        if (::fstat(m_lockFd, &ours) == 0 && idOf(m_lockPath) == FileId{ours.st_dev, ours.st_ino})
            ::unlink(encoded(m_lockPath).constData());
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    if (m_deviceFd >= 0) {
        ::close(m_deviceFd);
        m_deviceFd = -1;
    }
    m_lockPath.clear();
    m_stale.reset();
}
