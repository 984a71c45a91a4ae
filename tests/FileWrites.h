#pragma once

#include <QString>

// Counts the times one file in a folder gets new contents from the moment this is made:
// written and closed in place, or another file renamed over it (Linux inotify).
class FileWrites
{
public:
    FileWrites(const QString &folder, const QString &name);
    ~FileWrites();
    FileWrites(const FileWrites &) = delete;
    FileWrites &operator=(const FileWrites &) = delete;

    bool isWatching() const { return m_watch >= 0; }
    int count();

private:
    QByteArray m_name;
    int m_inotify = -1;
    int m_watch = -1;
    int m_count = 0;
};
