#include "FileIO.h"

#include "Descriptor.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// Removes `name` from `folder` when it is a temporary that no writer holds any more.
void removeIfStray(const Descriptor &folder, const char *name)
{
    struct stat entry;
    // Checked without opening first: a device under the name is never opened.
    if (::fstatat(folder.get(), name, &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entry.st_mode))
        return;
    const int fd =
        ::openat(folder.get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    const Descriptor file(fd);
    struct stat opened;
    if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_uid != ::geteuid() || opened.st_nlink != 1)
        return;
    // A writer holds its temporary locked from its creation to its rename.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    // Still the same file under the name.
    if (::fstatat(folder.get(), name, &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
        entry.st_dev != opened.st_dev || entry.st_ino != opened.st_ino)
        return;
    ::unlinkat(folder.get(), name, 0);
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
    struct stat entry;
    if (::fstat(from.get(), &entry) != 0)
        throw Failure::fromErrno(errno);
    const QByteArray name = QFile::encodeName(destination);
    // Created with the source's permissions, which the umask can only narrow: a copy of a
    // file only its owner may read is never readable by anyone else, even for a moment.
    Descriptor to = openFile(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, entry.st_mode & 0666);
    try {
        readAll(from, [&to](const char *bytes, qint64 count) { writeAll(to, bytes, count); });
        to.close();
    } catch (const Failure &) {
        ::unlink(name.constData());
        throw;
    }
}

void renameToFree(const QString &source, const QString &destination)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS)
        throw Failure::fromErrno(errno);
    // A file system without the flag: a second name, which link() never gives over an
    // existing one, then the old name goes.
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), 0) != 0)
        throw Failure::fromErrno(errno);
    ::unlink(from.constData());
}

qint64 regularFileSize(const QString &path)
{
    try {
        const Place place = placeOf(QFile::encodeName(path));
        const QByteArray target = followableName(place);
        struct stat entry;
        if (::fstatat(place.folder.get(), target.constData(), &entry,
                      target == place.name ? AT_SYMLINK_NOFOLLOW : 0) != 0 ||
            !S_ISREG(entry.st_mode))
            return -1;
        return entry.st_size;
    } catch (const Failure &) {
        return -1;
    }
}

bool isRefusedLink(const QString &path)
{
    return isRefusedLink(QFile::encodeName(path));
}

void removeStrayTemporaries(const QString &folder, const QStringList &names)
{
    QStringList alternatives;
    for (const QString &name : names)
        alternatives.append(QRegularExpression::escape(name));
    const QRegularExpression temporary(QRegularExpression::anchoredPattern(
        QStringLiteral("(%1)\\.velkbrix-new-[0-9a-f]{16}").arg(alternatives.join(u'|'))));
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    const Descriptor held(fd);
    const int listingFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR *listing = listingFd < 0 ? nullptr : ::fdopendir(listingFd);
    if (!listing) {
        if (listingFd >= 0)
            ::close(listingFd);
        return;
    }
    while (const dirent *entry = ::readdir(listing)) {
        if (temporary.match(QFile::decodeName(entry->d_name)).hasMatch())
            removeIfStray(held, entry->d_name);
    }
    ::closedir(listing);
}

} // namespace FileAccess
