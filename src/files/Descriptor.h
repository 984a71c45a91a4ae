#pragma once

#include "controls/Failure.h"

#include <QByteArray>

#include <sys/types.h>

// The system-call layer under the file operations: an open file that closes itself, and the
// few steps every operation shares.
//
// A symbolic link in the program's folder is followed only when the link and the folder both
// belong to the user running the program (or to root): anyone else who can plant a link
// there could otherwise have the program read, append to, copy or replace a file that only
// the program's user may touch. Names are opened relative to their folder, opened once, and
// with O_NOFOLLOW, so that a link swapped in between a check and an open is not followed
// either; a link that may be followed is read once through a descriptor on the link itself,
// so the owner checked and the target opened belong to the same link.
namespace FileAccess
{

// Closes on every path out, exceptions included; a failure to close is checked where the
// data must have reached the file.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(Descriptor &&other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    ~Descriptor();
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor &operator=(Descriptor &&) = delete;

    int get() const { return m_fd; }
    void close();

private:
    int m_fd;
};

// A name in a folder that is held open, so that every step on the name concerns the same
// folder whatever happens to the path above it.
struct Place {
    Descriptor folder;
    QByteArray name;
    // The folder as given, for the few calls that need a path.
    QByteArray folderPath;
};

// The folder of `path`, opened, and the last part of the path. Throws Failure.
Place placeOf(const QByteArray &path);

// What `place` names when it is opened: its own name when it is no symbolic link (or is
// absent), else the text of the link, relative to the folder when not absolute. Throws
// Failure ELOOP for a link that may not be followed.
QByteArray followableName(const Place &place);

// Whether `path` is a symbolic link that may not be followed.
bool isRefusedLink(const QByteArray &path);

// Opens without ever handing the descriptor to a child process. Throws Failure.
Descriptor openFile(const QByteArray &name, int flags, mode_t mode = 0666);

// Opens the regular file that `name` names, itself or through a link that may be followed,
// and nothing else: a pipe or a device could block or change state just by being opened.
// Throws Failure.
Descriptor openRegularFile(const QByteArray &name, int flags);

// Writes every byte, however many calls that takes. Throws Failure.
void writeAll(const Descriptor &file, const char *bytes, qint64 count);

// What stands under a name that only a regular file may have.
Failure notRegularFile(mode_t mode);

} // namespace FileAccess
