#include "FileIO.h"

#include "Descriptor.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace FileAccess
{

namespace
{

// Where the new file is renamed to, and the permissions of the file it replaces.
struct Destination {
    QByteArray path;
    std::optional<mode_t> mode;
};

// The regular file at the end of the link `name`, if that is what it names.
std::optional<Destination> regularTarget(const QByteArray &name)
{
    const std::unique_ptr<char, decltype(&std::free)> target(::realpath(name.constData(), nullptr),
                                                             &std::free);
    struct stat entry;
    if (!target || ::lstat(target.get(), &entry) != 0 || !S_ISREG(entry.st_mode))
        return std::nullopt;
    return Destination{QByteArray(target.get()), entry.st_mode};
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
    // or directory stays as it was.
    return regularTarget(name).value_or(Destination{name, std::nullopt});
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
    Descriptor file = createTemporary(destination.path, temporary);
    try {
        writeDurably(file, destination, bytes);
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
