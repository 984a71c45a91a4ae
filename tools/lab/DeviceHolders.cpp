/*
 * Finds other processes with a device open by scanning /proc: for each numeric directory, its fd
 * entries are resolved as symlinks and compared with the path, and a match is reported as
 * "pid:name" using /proc/PID/comm.
 */
#include "DeviceHolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace
{

bool holds(const QString &pid, const QString &devicePath)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // An fd directory that cannot be read gives no entries, so that process counts as not holding
    // the device.
    const QStringList entries = fds.entryList(QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(entries.cbegin(), entries.cend(), [&](const QString &fd) {
        // Only an exact textual match of the link target with devicePath counts.
        return QFile::symLinkTarget(fds.filePath(fd)) == devicePath;
    });
}

QString processName(const QString &pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLocal8Bit(comm.readAll().trimmed());
}

} // namespace

QStringList deviceHolders(const QString &devicePath)
{
    const QString self = QString::number(QCoreApplication::applicationPid());
    QStringList holders;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : pids) {
        bool numeric = false;
        // Entries such as "self" are not numbers and are skipped.
        pid.toLongLong(&numeric);
        if (numeric && pid != self && holds(pid, devicePath))
            holders << pid + QLatin1Char(':') + processName(pid);
    }
    return holders;
}
