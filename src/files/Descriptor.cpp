#include "Descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileAccess
{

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

Descriptor openFile(const QByteArray &name, int flags, mode_t mode)
{
    int fd;
    do
        fd = ::open(name.constData(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw Failure::fromErrno(errno);
    return Descriptor(fd);
}

Descriptor openRegularFile(const QByteArray &name, int flags)
{
    struct stat entry;
    if (::stat(name.constData(), &entry) != 0)
        throw Failure::fromErrno(errno);
    if (!S_ISREG(entry.st_mode))
        throw notRegularFile(entry.st_mode);
    // Should the name be swapped for a pipe or device after the check, the open still returns
    // at once and the file's own type refuses it; for a regular file the flag changes nothing.
    Descriptor file = openFile(name, flags | O_NONBLOCK | O_NOCTTY);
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
