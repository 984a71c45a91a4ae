#include "FileIO.h"

#include "Descriptor.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace FileAccess
{

namespace
{

// Where the new file is renamed to, and the permissions of the file it replaces.
struct Destination {
    QByteArray path;
    std::optional<mode_t> mode;
};

// The regular file at the end of `target`, the text of a link that may be followed (relative
// to the link's folder when not absolute), if that is what it names. The link itself is
// never gone through again: a link swapped in meanwhile changes nothing.
std::optional<Destination> regularTarget(const Place &link, const QByteArray &target)
{
    const QByteArray full = target.startsWith('/') ? target : link.folderPath + '/' + target;
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(full.constData(), nullptr), &std::free);
    struct stat entry;
    if (!resolved || ::lstat(resolved.get(), &entry) != 0 || !S_ISREG(entry.st_mode))
        return std::nullopt;
    return Destination{QByteArray(resolved.get()), entry.st_mode};
}

Destination destinationOf(const QByteArray &name)
{
    struct stat entry;
    if (::lstat(name.constData(), &entry) != 0) {
        if (errno != ENOENT)
            throw Failure::fromErrno(errno);
        return {name, std::nullopt};
    }
    if (S_ISREG(entry.st_mode))
        return {name, entry.st_mode};
    if (!S_ISLNK(entry.st_mode))
        throw notRegularFile(entry.st_mode);
    // Renaming over the link itself replaces the link, never what it names: the pipe, device
    // or directory stays as it was, and so does a file behind a link that may not be followed.
    const Place place = placeOf(name);
    QByteArray target;
    try {
        target = followableName(place);
    } catch (const Failure &failure) {
        if (failure.number() != ELOOP)
            throw;
        return {name, std::nullopt};
    }
    if (target == place.name) // no longer a link
        return destinationOf(name);
    return regularTarget(place, target).value_or(Destination{name, std::nullopt});
}

// A new file under a name no one else holds, open for writing, and a second, read-only
// descriptor on it that holds its lock until the rename is done. The lock is not taken on the
// writing one: that is closed before the rename, so the file is seen written and closed under
// its temporary name and only then appears under its own, as one change.
struct Temporary {
    Descriptor file;
    Descriptor lock;
};

// A new file beside `target` under a name no one else holds (O_EXCL, which never follows a
// link), so nothing is ever written through a file or link that was already there. The
// name's form is the program's own, so that one left by a kill can be recognised at the next
// start; the lock tells a file still being written from one whose writer died.
Temporary createTemporary(const QByteArray &target, QByteArray &name)
{
    for (int attempt = 0;; ++attempt) {
        name = target + ".velkbrix-new-" +
               QByteArray::number(QRandomGenerator::global()->generate64(), 16)
                   .rightJustified(16, '0');
        try {
            Descriptor file = openFile(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
            Descriptor lock = openFile(name, O_RDONLY | O_NOFOLLOW);
            ::flock(lock.get(), LOCK_EX);
            return {std::move(file), std::move(lock)};
        } catch (const Failure &failure) {
            if (failure.number() != EEXIST || attempt == 99)
                throw;
        }
    }
}

void writeDurably(Descriptor &file, const Destination &destination, const QByteArray &bytes)
{
    if (destination.mode && ::fchmod(file.get(), *destination.mode & 07777) != 0)
        throw Failure::fromErrno(errno);
    writeAll(file, bytes.constData(), bytes.size());
    if (::fsync(file.get()) != 0)
        throw Failure::fromErrno(errno);
    file.close();
}

} // namespace

void replaceFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const Destination destination = destinationOf(name);
    QByteArray temporary;
    Temporary created = createTemporary(destination.path, temporary);
    try {
        writeDurably(created.file, destination, bytes);
        // The flush can take a while: what the name stands for is looked at again just before
        // the rename, so that a pipe or device put there meanwhile is not replaced either.
        if (destinationOf(name).path != destination.path)
            throw Failure::fromErrno(EAGAIN);
        if (::rename(temporary.constData(), destination.path.constData()) != 0)
            throw Failure::fromErrno(errno);
    } catch (const Failure &) {
        ::unlink(temporary.constData());
        throw;
    }
}

} // namespace FileAccess
