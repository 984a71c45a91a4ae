#pragma once

#include "controls/Failure.h"

#include <QByteArray>

#include <sys/types.h>

// The system-call layer under the file operations: an open file that closes itself, and the
// few steps every operation shares.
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

// Opens without ever handing the descriptor to a child process. Throws Failure.
Descriptor openFile(const QByteArray &name, int flags, mode_t mode = 0666);

// Opens the regular file that `name` names (through links too) and nothing else: a pipe or a
// device could block or change state just by being opened. Throws Failure.
Descriptor openRegularFile(const QByteArray &name, int flags);

// Writes every byte, however many calls that takes. Throws Failure.
void writeAll(const Descriptor &file, const char *bytes, qint64 count);

// What stands under a name that only a regular file may have.
Failure notRegularFile(mode_t mode);

} // namespace FileAccess
