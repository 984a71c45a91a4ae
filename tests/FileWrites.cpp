#include "FileWrites.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

FileWrites::FileWrites(const QString &folder, const QString &name) : m_name(name.toLocal8Bit())
{
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify >= 0)
        m_watch = ::inotify_add_watch(m_inotify, folder.toLocal8Bit().constData(),
                                      IN_CLOSE_WRITE | IN_MOVED_TO);
}

FileWrites::~FileWrites()
{
    if (m_inotify >= 0)
        ::close(m_inotify);
}

// The kernel queues each event as the write or rename happens, so once the writer has
// finished, everything it did is here to read.
int FileWrites::count()
{
    alignas(inotify_event) char buffer[4096];
    ssize_t length;
    while ((length = ::read(m_inotify, buffer, sizeof buffer)) > 0) {
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            if (event->len > 0 && std::strcmp(event->name, m_name.constData()) == 0)
                ++m_count;
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return m_count;
}
