/*
 * Maps a device path to its lock file in the shared folder, reads a holder's process id from
 * either the ASCII or the binary form, and tests that id with a null signal.
 */
#include "LockFile.h"

#include <QtGlobal>

#include <cerrno>
#include <climits>
#include <cstring>
#include <signal.h>

namespace LockFile
{

namespace
{

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Leading blanks, then the digits, then the end or a blank.
pid_t asciiHolder(QByteArrayView contents)
{
    qsizetype at = 0;
    while (at < contents.size() && isBlank(contents[at]))
        ++at;
    qint64 pid = 0;
    const qsizetype firstDigit = at;
    for (; at < contents.size() && contents[at] >= '0' && contents[at] <= '9'; ++at) {
        pid = pid * 10 + (contents[at] - '0');
        // Stopping once past INT_MAX keeps the value within pid_t, and such a long digit run names
        // no process.
        if (pid > INT_MAX)
            return 0;
    }
    // No digits, or digits followed by a non-blank as in "12x", give 0, while "  4321\n" gives
    // 4321.
    if (at == firstDigit || (at < contents.size() && !isBlank(contents[at])))
        return 0;
    return pid_t(pid);
}

pid_t binaryHolder(QByteArrayView contents)
{
    qint32 pid = 0;
    if (contents.size() != sizeof pid)
        return 0;
    std::memcpy(&pid, contents.data(), sizeof pid);
    return pid > 0 ? pid : 0;
}

} // namespace

QString folder()
{
    return qEnvironmentVariable("VELKBRIX_LOCK_DIR", QStringLiteral("/var/lock"));
}

QString pathFor(const QString &devicePath)
{
    QString name = devicePath;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return folder() + QStringLiteral("/LCK..") + name;
}

pid_t holderOf(QByteArrayView contents)
{
    const pid_t pid = asciiHolder(contents);
    // The binary form is tried only when the ASCII reading finds no positive id.
    return pid > 0 ? pid : binaryHolder(contents);
}

QByteArray contentsFor(pid_t pid)
{
    // For 4321 this gives six spaces, then "4321" and a newline, eleven bytes in all.
    return QByteArray::number(pid).rightJustified(10, ' ') + '\n';
}

// A process of another user answers EPERM: it is there all the same.
bool isRunning(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH);
}

} // namespace LockFile
