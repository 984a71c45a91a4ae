#include "StandardStreams.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace StandardStreams
{

namespace
{

bool isClosed(int fd)
{
    return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF;
}

void openOnNull(int fd)
{
    // The lowest free number: the closed one itself, as every lower one is open by now.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened < 0 || opened == fd)
        return;
    ::dup2(opened, fd);
    ::close(opened);
}

} // namespace

void prepare()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (isClosed(fd))
            openOnNull(fd);
    }
    ::signal(SIGPIPE, SIG_IGN);
}

} // namespace StandardStreams
