#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

struct xcb_connection_t;

// Follows the top-level windows of an X display from a connection of its own, from the
// moment it is made: how many were created and destroyed, the title of each one mapped, in
// order, and the titles of those on screen now.
class TopLevelWindows
{
public:
    explicit TopLevelWindows(const QString &display);
    ~TopLevelWindows();
    TopLevelWindows(const TopLevelWindows &) = delete;
    TopLevelWindows &operator=(const TopLevelWindows &) = delete;

    bool isWatching() const { return m_watching; }
    // Takes in the events that have come so far.
    void update();
    QStringList mappedTitles() const { return m_mappedTitles; }
    QStringList shownTitles() const { return m_shown.values(); }
    // True once every window created since the watch began is gone again: every event
    // about them has then been seen.
    bool allGone() const { return m_created > 0 && m_created == m_destroyed; }

private:
    QString titleOf(quint32 window);

    xcb_connection_t *m_connection = nullptr;
    bool m_watching = false;
    int m_created = 0;
    int m_destroyed = 0;
    QStringList m_mappedTitles;
    QHash<quint32, QString> m_shown;
};
