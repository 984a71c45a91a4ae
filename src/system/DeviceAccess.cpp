/*
 * Builds the message shown when a serial device cannot be opened. A permission hint is added only
 * when access() fails with EACCES for this user. The hint draws on stat() of the device and on the
 * effective user and its groups, turned into names through getpwuid and getgrgid, and
 * permissionHint words it.
 */
#include "DeviceAccess.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace DeviceAccess
{

namespace
{

bool deniedToThisUser(const QString &device)
{
    // Other failures, such as a missing device, leave errno at something other than EACCES and get
    // no hint.
    return ::access(QFile::encodeName(device).constData(), R_OK | W_OK) != 0 && errno == EACCES;
}

// A user or group without a name, as in a container, is shown by its number.
QString userName(uid_t uid)
{
    const passwd *entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

QString groupName(gid_t gid)
{
    const group *entry = ::getgrgid(gid);
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString::number(gid);
}

QStringList currentGroups()
{
    // The effective group goes first, as Runner wants the primary one first; getgroups with 0 only
    // counts the groups, and a second call fills them in.
    QStringList names = {groupName(::getegid())};
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> gids(std::max(count, 0));
    // If the count changes between the two calls, the supplementary groups are left out and only
    // the effective one is shown.
    if (count > 0 && ::getgroups(count, gids.data()) == count) {
        for (const gid_t gid : gids) {
            // A name seen already is skipped, so a primary group that is also a supplementary one
            // appears once.
            if (!names.contains(groupName(gid)))
                names.append(groupName(gid));
        }
    }
    return names;
}

} // namespace

QString explainOpenFailure(const QString &device, const QString &reason, Program program)
{
    if (device.isEmpty())
        return reason;
    // Some reasons name the device themselves.
    QString text = reason.contains(device) ? reason : device + QStringLiteral(": ") + reason;
    if (!deniedToThisUser(device))
        return text;
    // When stat() fails, the message keeps the device and the reason but has no hint.
    if (const auto facts = deviceFacts(device))
        text += permissionHint(*facts, currentRunner(), program);
    return text;
}

Runner currentRunner()
{
    const uid_t uid = ::geteuid();
    return {userName(uid), uint(uid), currentGroups()};
}

std::optional<DeviceFacts> deviceFacts(const QString &device)
{
    struct stat entry;
    if (::stat(QFile::encodeName(device).constData(), &entry) != 0)
        return std::nullopt;
    return DeviceFacts{userName(entry.st_uid), groupName(entry.st_gid), uint(entry.st_mode)};
}

} // namespace DeviceAccess
