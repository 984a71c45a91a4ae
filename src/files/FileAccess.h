#pragma once

#include "files/StoredSettings.h"
#include "controls/Failure.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

// The program's two files beside its executable: the configuration file "velkbrix.ini" and
// the error log "Errorlog.txt", and the number reading that the configuration shares with
// the setup dialog.
namespace FileAccess
{

// Reads the leading decimal number of a text (sign, digits, fraction, exponent), ignoring
// blanks, tabs and line feeds anywhere, and rounds it half to even. A text without a number
// gives 0. Throws Failure when the rounded value does not fit in 32 signed bits.
std::int32_t ParseLeadingNumber(const QString &text);

// Every function here takes the program's folder with its trailing separator (AppPath).

// Sets the settings to their defaults, then to what velkbrix.ini supplies. Returns FlagTrue
// when the file is absent or was read to its end. On a failure the failure is logged and the
// file is moved aside as "velkbrix.ini.bad" (or "velkbrix.ini.bad (2)"...).
Flag ReadConfigFile(const QString &appPath, StoredSettings &settings);

// Replaces velkbrix.ini with the settings. The new file is written beside the old one and
// renamed over it, so a failed write leaves the old file whole and logs the failure.
Flag WriteConfigFile(const QString &appPath, const StoredSettings &settings);

// The location under which failures of the program's own files are logged.
inline const QString FileErrorLocation = QStringLiteral("File Error");

// Logs `message` followed by the failure's number and description.
void LogError(const QString &appPath, const QString &message, const QString &location,
              const Failure &failure);

// Appends one line to Errorlog.txt, first rotating a log of 2,048,000 bytes or more to
// "Errorlog MMDDYY HHMM.txt" and creating a missing log. Never fails to its caller.
void WriteErrorLog(const QString &appPath, const QString &message, const QString &location);

// Creates or empties Errorlog.txt and writes its header.
void CreateErrorLog(const QString &appPath);

// One log line: the date-time text padded to 24 characters, the location, the whole padded to
// 60 characters, then the message.
QString FormatLogLine(const QString &dateTime, const QString &location, const QString &message);

// Where the log takes the current local time; an empty function restores the system clock.
void setClock(std::function<QDateTime()> clock);

} // namespace FileAccess
