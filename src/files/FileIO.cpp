#include "FileIO.h"

#include "controls/Failure.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileAccess
{

namespace
{

// Closes on every path out, exceptions included; a failure to close is checked where the
// data must have reached the file.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    void close()
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            throw Failure::fromErrno(errno);
    }

private:
    int m_fd;
};

Descriptor openFile(const QByteArray &name, int flags, mode_t mode = 0666)
{
    int fd;
    do
        fd = ::open(name.constData(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw Failure::fromErrno(errno);
    return Descriptor(fd);
}

void writeAll(const Descriptor &file, const QByteArray &bytes)
{
    const char *next = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(file.get(), next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw Failure::fromErrno(errno);
        next += written;
        left -= written;
    }
}

// A new file beside `target` under a name no one else holds (O_EXCL), so nothing is ever
// written through a file or link that was already there.
Descriptor createTemporary(const QByteArray &target, QByteArray &name)
{
    for (int attempt = 0;; ++attempt) {
        name = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        try {
            return openFile(name, O_WRONLY | O_CREAT | O_EXCL);
        } catch (const Failure &failure) {
            if (failure.number() != EEXIST || attempt == 99)
                throw;
        }
    }
}

void keepPermissions(const Descriptor &file, const QByteArray &oldFile)
{
    struct stat old;
    if (::stat(oldFile.constData(), &old) == 0 && ::fchmod(file.get(), old.st_mode & 07777) != 0)
        throw Failure::fromErrno(errno);
}

QByteArray resolvedName(const QString &path)
{
    const QFileInfo info(path);
    return QFile::encodeName(info.isSymLink() && info.exists() ? info.canonicalFilePath() : path);
}

} // namespace

void readBlocks(const QString &path, const std::function<void(const char *, qint64)> &consume)
{
    const Descriptor file = openFile(QFile::encodeName(path), O_RDONLY);
    char block[4096];
    for (;;) {
        const ssize_t count = ::read(file.get(), block, sizeof block);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw Failure::fromErrno(errno);
        if (count == 0)
            return;
        consume(block, count);
    }
}

void replaceFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = resolvedName(path);
    QByteArray temporary;
    Descriptor file = createTemporary(target, temporary);
    try {
        keepPermissions(file, target);
        writeAll(file, bytes);
        if (::fsync(file.get()) != 0)
            throw Failure::fromErrno(errno);
        file.close();
        if (::rename(temporary.constData(), target.constData()) != 0)
            throw Failure::fromErrno(errno);
    } catch (const Failure &) {
        ::unlink(temporary.constData());
        throw;
    }
}

void createFile(const QString &path, const QByteArray &bytes)
{
    Descriptor file = openFile(QFile::encodeName(path), O_WRONLY | O_CREAT | O_TRUNC);
    writeAll(file, bytes);
    file.close();
}

void appendToFile(const QString &path, const QByteArray &bytes)
{
    Descriptor file = openFile(QFile::encodeName(path), O_WRONLY | O_APPEND);
    writeAll(file, bytes);
    file.close();
}

} // namespace FileAccess
