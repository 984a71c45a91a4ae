#include "Descriptor.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileAccess
{

namespace
{

int retryOpenAt(int folder, const char *name, int flags, mode_t mode)
{
    int fd;
    do
        fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The user running the program, and root, whom nothing in the folder can be kept from anyway.
bool isTrustedOwner(uid_t owner)
{
    return owner == ::geteuid() || owner == 0;
}

bool isTrustedFolder(const Descriptor &folder)
{
    struct stat entry;
    return ::fstat(folder.get(), &entry) == 0 && isTrustedOwner(entry.st_uid);
}

// The text of the link that `link` (an O_PATH descriptor on the link itself) is.
QByteArray linkText(const Descriptor &link)
{
    QByteArray text(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(link.get(), "", text.data(), size_t(text.size()));
    if (length < 0)
        throw Failure::fromErrno(errno);
    if (length >= text.size())
        throw Failure::fromErrno(ENAMETOOLONG);
    text.truncate(length);
    return text;
}

} // namespace

Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void Descriptor::close()
{
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        throw Failure::fromErrno(errno);
}

Place placeOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    QByteArray folder = slash < 0 ? QByteArray(".") : path.left(slash);
    if (folder.isEmpty())
        folder = "/";
    const QByteArray name = path.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        throw Failure::fromErrno(EISDIR);
    const int fd = retryOpenAt(AT_FDCWD, folder.constData(), O_PATH | O_DIRECTORY, 0);
    if (fd < 0)
        throw Failure::fromErrno(errno);
    return Place{Descriptor(fd), name, folder};
}

QByteArray followableName(const Place &place)
{
    const int fd = retryOpenAt(place.folder.get(), place.name.constData(), O_PATH | O_NOFOLLOW, 0);
    if (fd < 0) {
        if (errno == ENOENT)
            return place.name;
        throw Failure::fromErrno(errno);
    }
    const Descriptor link(fd);
    struct stat entry;
    if (::fstat(link.get(), &entry) != 0)
        throw Failure::fromErrno(errno);
    if (!S_ISLNK(entry.st_mode))
        return place.name;
    if (!isTrustedOwner(entry.st_uid) || !isTrustedFolder(place.folder))
        throw Failure::fromErrno(ELOOP);
    return linkText(link);
}

bool isRefusedLink(const QByteArray &path)
{
    try {
        followableName(placeOf(path));
        return false;
    } catch (const Failure &failure) {
        return failure.number() == ELOOP;
    }
}

Descriptor openFile(const QByteArray &name, int flags, mode_t mode)
{
    const int fd = retryOpenAt(AT_FDCWD, name.constData(), flags, mode);
    if (fd < 0)
        throw Failure::fromErrno(errno);
    return Descriptor(fd);
}

Descriptor openRegularFile(const QByteArray &name, int flags)
{
    const Place place = placeOf(name);
    const QByteArray target = followableName(place);
    // The name itself is opened without following a link: one swapped in after the check
    // refuses the open (ELOOP). What a link that may be followed names is the user's choice.
    const bool itself = target == place.name;
    struct stat entry;
    if (::fstatat(place.folder.get(), target.constData(), &entry,
                  itself ? AT_SYMLINK_NOFOLLOW : 0) != 0)
        throw Failure::fromErrno(errno);
    if (!S_ISREG(entry.st_mode))
        throw notRegularFile(entry.st_mode);
    // Should the name be swapped for a pipe or device after the check, the open still returns
    // at once and the file's own type refuses it; for a regular file the flag changes nothing.
    const int fd = retryOpenAt(place.folder.get(), target.constData(),
                               flags | (itself ? O_NOFOLLOW : 0) | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0)
        throw Failure::fromErrno(errno);
    Descriptor file(fd);
    if (::fstat(file.get(), &entry) != 0)
        throw Failure::fromErrno(errno);
    if (!S_ISREG(entry.st_mode))
        throw notRegularFile(entry.st_mode);
    return file;
}

void writeAll(const Descriptor &file, const char *bytes, qint64 count)
{
    while (count > 0) {
        const ssize_t written = ::write(file.get(), bytes, size_t(count));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw Failure::fromErrno(errno);
        bytes += written;
        count -= written;
    }
}

Failure notRegularFile(mode_t mode)
{
    // The name is taken by something that is not a file of ours to read or replace.
    return Failure::fromErrno(S_ISDIR(mode) ? EISDIR : EEXIST);
}

} // namespace FileAccess
