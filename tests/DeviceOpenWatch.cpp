#include "DeviceOpenWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

DeviceOpenWatch::DeviceOpenWatch(const QStringList &devicePaths)
    : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    for (const QString &path : devicePaths)
        ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN);
}

DeviceOpenWatch::~DeviceOpenWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Every open is queued at once, so what is pending now is complete.
int DeviceOpenWatch::takeOpenCount()
{
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    ssize_t length = 0;
    while ((length = ::read(m_fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            if (event->mask & IN_OPEN)
                ++opens;
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return opens;
}

// Compared by device number and by the file system that holds the node, never by name: a
// terminal from another pseudo-terminal file system (standard input in a chroot, say) can
// have the same name as the test's, and even the same device number.
int DeviceOpenWatch::descriptorsOn(const QString &devicePath)
{
    struct stat device;
    if (::stat(QFile::encodeName(devicePath).constData(), &device) != 0 || !S_ISCHR(device.st_mode))
        return 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    int count = 0;
    for (const QString &name : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const int fd = name.toInt(&isNumber);
        struct stat opened;
        if (isNumber && ::fstat(fd, &opened) == 0 && S_ISCHR(opened.st_mode) &&
            opened.st_rdev == device.st_rdev && opened.st_dev == device.st_dev)
            ++count;
    }
    return count;
}
