#include "DeviceOpenWatch.h"

#include <QDir>
#include <QFileInfo>

#include <sys/inotify.h>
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

int DeviceOpenWatch::descriptorsOn(const QString &devicePath)
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    int count = 0;
    for (const QFileInfo &entry : descriptors.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.symLinkTarget() == devicePath)
            ++count;
    }
    return count;
}
