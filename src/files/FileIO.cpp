#include "FileIO.h"

#include "Descriptor.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileAccess
{

namespace
{

void readAll(const Descriptor &file, const std::function<void(const char *, qint64)> &consume)
{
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

} // namespace

void readBlocks(const QString &path, const std::function<void(const char *, qint64)> &consume)
{
    readAll(openRegularFile(QFile::encodeName(path), O_RDONLY), consume);
}

void appendToFile(const QString &path, const QByteArray &bytes)
{
    Descriptor file = openRegularFile(QFile::encodeName(path), O_WRONLY | O_APPEND);
    writeAll(file, bytes.constData(), bytes.size());
    file.close();
}

void copyFile(const QString &source, const QString &destination)
{
    const Descriptor from = openRegularFile(QFile::encodeName(source), O_RDONLY);
    const QByteArray name = QFile::encodeName(destination);
    Descriptor to = openFile(name, O_WRONLY | O_CREAT | O_EXCL);
    try {
        readAll(from, [&to](const char *bytes, qint64 count) { writeAll(to, bytes, count); });
        to.close();
    } catch (const Failure &) {
        ::unlink(name.constData());
        throw;
    }
}

qint64 regularFileSize(const QString &path)
{
    struct stat entry;
    if (::stat(QFile::encodeName(path).constData(), &entry) != 0 || !S_ISREG(entry.st_mode))
        return -1;
    return entry.st_size;
}

} // namespace FileAccess
