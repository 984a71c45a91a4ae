#include "FileAccess.h"
#include "FileIO.h"
#include "FreeFileName.h"

#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

namespace FileAccess
{

namespace
{

constexpr qint64 RotationSize = 2048000;
// The same on every machine, whatever its regional settings, so the columns always line up.
const QString DateTimeFormat = QStringLiteral("MM/dd/yyyy HH:mm:ss");

std::function<QDateTime()> &clockFunction()
{
    static std::function<QDateTime()> current = &QDateTime::currentDateTime;
    return current;
}

QString logPath(const QString &appPath)
{
    return appPath + QStringLiteral("Errorlog.txt");
}

QByteArray headerText()
{
    const QStringList lines = {
        QString(13, QLatin1Char(' ')) + QStringLiteral("V E L K   S Y S T E M S"),
        QString(),
        QString(19, QLatin1Char(' ')) + QStringLiteral("1207 Quarry Mill Road"),
        QString(19, QLatin1Char(' ')) + QStringLiteral("Velkhaven, Norland 40917"),
        QString(19, QLatin1Char(' ')) + QStringLiteral("555-0142 - www.velk-systems.example"),
        QString(),
        QString(),
        QStringLiteral("TCP/IP to Serial Error Log"),
        QString(),
        QStringLiteral(" DATE     TIME           LOCATION                           MESSAGE "
                       "DESCRIPTION"),
        QString(80, QLatin1Char('-')),
    };
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// Moves a full log to its dated copy. A copy of the same name from earlier in the same
// minute is kept: the new one gets a distinct name. A log kept elsewhere through a link is
// copied instead, so that the link and the file it names stay where the user put them.
bool rotate(const QString &appPath, const QDateTime &now)
{
    const QString stem =
        appPath + QStringLiteral("Errorlog ") + now.toString(QStringLiteral("MMddyy HHmm"));
    const QString log = logPath(appPath);
    if (QFileInfo(log).isSymLink())
        return !copyToFreeName(log, stem, QStringLiteral(".txt")).isEmpty();
    return !renameToFreeName(log, stem, QStringLiteral(".txt")).isEmpty();
}

// A line the log cannot take goes to standard error instead, where a service's journal keeps
// it: a folder the program cannot write to must not hide its failures, such as its settings
// not being saved.
void reportUnlogged(const QString &reason, const QString &location, const QString &message)
{
    QTextStream(stderr)
        << QStringLiteral("Not in Errorlog.txt (%1): %2: %3\n").arg(reason, location, message);
}

// Set while a failure to create the log is being reported, so that the report, which needs
// the log itself, cannot start another report.
bool reportingCreationFailure = false;

// Why the log could not be created during the write under way. The append that follows then
// fails only because no log is there, so this is the cause to name, not the append's own.
QString creationFailureReason;

void reportCreationFailure(const QString &appPath, const Failure &failure)
{
    if (reportingCreationFailure)
        return;
    reportingCreationFailure = true;
    LogError(appPath, QStringLiteral("Error creating Error file"), FileErrorLocation, failure);
    reportingCreationFailure = false;
}

} // namespace

void setClock(std::function<QDateTime()> newClock)
{
    clockFunction() = newClock ? std::move(newClock) : &QDateTime::currentDateTime;
}

QString FormatLogLine(const QString &dateTime, const QString &location, const QString &message)
{
    return (dateTime.leftJustified(24) + location).leftJustified(60) + message;
}

void LogError(const QString &appPath, const QString &message, const QString &location,
              const Failure &failure)
{
    const int number = failure.number();
    const QString sign = number < 0 ? QString() : QStringLiteral(" ");
    WriteErrorLog(appPath,
                  message + QStringLiteral(": Error # ") + sign + QString::number(number) +
                      QStringLiteral(" - ") + failure.description(),
                  location);
}

void WriteErrorLog(const QString &appPath, const QString &message, const QString &location)
{
    const QDateTime now = clockFunction()();
    const QString line = FormatLogLine(now.toString(DateTimeFormat), location, message);
    const qint64 size = regularFileSize(logPath(appPath));
    const bool full = size >= RotationSize;
    if (full && !rotate(appPath, now)) {
        reportUnlogged(QStringLiteral("full, and cannot be moved aside"), location, message);
        return;
    }
    creationFailureReason.clear();
    // Missing, rotated away, or no regular file: a fresh log is started where one can be.
    if (full || size < 0)
        CreateErrorLog(appPath);

    try {
        // The log must exist by now: one whose creation failed is not started without its
        // header.
        appendToFile(logPath(appPath), (line + QStringLiteral("\r\n")).toUtf8());
    } catch (const Failure &failure) {
        reportUnlogged(creationFailureReason.isEmpty() ? failure.description()
                                                       : creationFailureReason,
                       location, message);
    }
}

void CreateErrorLog(const QString &appPath)
{
    try {
        replaceFile(logPath(appPath), headerText());
    } catch (const Failure &failure) {
        creationFailureReason = failure.description();
        reportCreationFailure(appPath, failure);
    }
}

} // namespace FileAccess
