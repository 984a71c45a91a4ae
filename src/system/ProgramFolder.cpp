/*
 * Decides where the program keeps its files. The executable's folder is used when it is a
 * directory this user can write and enter. Otherwise a velkbrix folder under XDG_DATA_HOME, else
 * under HOME, is used, with each missing level created at mode 0700. choose() returns a folder, a
 * folder with a note about the switch, or only a failure prefixed with the program name. The
 * environment is passed in, so a test can give its own values instead of the process's.
 */
#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace ProgramFolder
{

namespace
{

const QString ProgramName = QStringLiteral("velkbrix");

bool isWritableFolder(const QString &path)
{
    // X_OK is needed as well as W_OK, since files can be created only in a folder that can also be
    // searched.
    return QFileInfo(path).isDir() &&
           ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

// Where the user's data goes; empty when neither variable names an absolute folder.
QString userDataFolder(const Environment &environment)
{
    // An empty or relative XDG_DATA_HOME is passed over for HOME; HOME=/home/op gives
    // /home/op/.local/share/velkbrix.
    if (QDir::isAbsolutePath(environment.xdgDataHome))
        return QDir::cleanPath(environment.xdgDataHome + QLatin1Char('/') + ProgramName);
    if (QDir::isAbsolutePath(environment.home))
        return QDir::cleanPath(environment.home + QStringLiteral("/.local/share/") + ProgramName);
    return {};
}

// Every folder made on the way is private too, as the data folder itself would be. Returns
// 0 or why the folder cannot be used.
int makePrivateFolder(const QString &path)
{
    QString partial;
    // The path is absolute, so it is built from the root down, and a level that exists already
    // (EEXIST) keeps its own mode.
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        partial += QLatin1Char('/') + part;
        if (::mkdir(QFile::encodeName(partial).constData(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    // mkdir also reports EEXIST when a file rather than a folder has the name, which this check
    // catches.
    if (!QFileInfo(path).isDir())
        return ENOTDIR;
    // errno from access() tells why the folder cannot be written.
    return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0 ? 0 : errno;
}

Choice refused(const QString &reason)
{
    // The fields are folder, note and failure; a refusal sets only the failure.
    return {{}, {}, ProgramName + QStringLiteral(": ") + reason};
}

} // namespace

Environment Environment::current()
{
    return {qEnvironmentVariable("XDG_DATA_HOME"), qEnvironmentVariable("HOME")};
}

Choice choose(const QString &executableFolder, const Environment &environment)
{
    // The executable's own folder comes with no note, so nothing is printed about it.
    if (isWritableFolder(executableFolder))
        return {executableFolder, {}, {}};
    const QString folder = userDataFolder(environment);
    if (folder.isEmpty()) {
        return refused(QStringLiteral("%1 cannot be written, and neither XDG_DATA_HOME nor HOME "
                                      "names a folder to use instead; give one with --folder")
                           .arg(executableFolder));
    }
    if (const int error = makePrivateFolder(folder)) {
        return refused(
            QStringLiteral("%1 cannot be written, and the folder %2 cannot be "
                           "created: %3")
                .arg(executableFolder, folder, QString::fromLocal8Bit(std::strerror(error))));
    }
    const QString note = QStringLiteral("%1: %2 cannot be written; using %3 for velkbrix.ini, "
                                        "Errorlog.txt and the comN links")
                             .arg(ProgramName, executableFolder, folder);
    return {folder, note, {}};
}

} // namespace ProgramFolder
