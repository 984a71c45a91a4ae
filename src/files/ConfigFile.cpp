#include "FileAccess.h"
#include "FileIO.h"
#include "FreeFileName.h"

#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <limits>

namespace FileAccess
{

namespace
{

using Variables::Settings;

// Values end by column 42 at the latest; keeping only the start of each line bounds the
// memory that a huge hand-edited file can take.
constexpr qsizetype KeptLineLength = 64;
// The line count is a 16-bit number: one line more is a read failure.
constexpr qsizetype MaxLines = std::numeric_limits<std::int16_t>::max();

QString configPath()
{
    return Settings.AppPath + QStringLiteral("velkbrix.ini");
}

// Splits the file at LF, at CR LF and at a CR not followed by LF, so that files edited
// with any of the three line ends read the same. A CR LF split across two blocks is still
// one line end.
class LineSplitter
{
public:
    void feed(const char *bytes, qint64 count)
    {
        for (qint64 i = 0; i < count; ++i) {
            const char c = bytes[i];
            const bool afterCarriageReturn = m_afterCarriageReturn;
            m_afterCarriageReturn = c == '\r';
            if (c == '\r')
                endLine();
            else if (c == '\n' && !afterCarriageReturn)
                endLine();
            else if (c != '\n')
                append(c);
        }
    }
    QList<QByteArray> finish()
    {
        if (m_length > 0)
            endLine();
        return std::move(m_lines);
    }

private:
    void append(char c)
    {
        if (m_current.size() < KeptLineLength)
            m_current.append(c);
        ++m_length;
    }
    void endLine()
    {
        if (m_lines.size() == MaxLines)
            throw Failure::fromErrno(EFBIG);
        m_lines.append(m_current);
        m_current.clear();
        m_length = 0;
    }

    QList<QByteArray> m_lines;
    QByteArray m_current;
    qint64 m_length = 0;
    bool m_afterCarriageReturn = false;
};

QList<QByteArray> readLines(const QString &path)
{
    LineSplitter splitter;
    readBlocks(path, [&splitter](const char *bytes, qint64 count) { splitter.feed(bytes, count); });
    return splitter.finish();
}

void assignCommPort(const QString &value)
{
    const std::int32_t number = ParseLeadingNumber(value);
    if (number > std::numeric_limits<std::int16_t>::max())
        throw Failure::fromErrno(ERANGE);
    Settings.CommPort = number > 0 ? std::int16_t(number) : Variables::SettingsRecord().CommPort;
}

void assignBaudRate(const QString &value)
{
    const std::int32_t number = ParseLeadingNumber(value);
    Settings.BaudRate = number > 0 ? QString::number(number) : Variables::SettingsRecord().BaudRate;
}

void assignIPAddress(const QString &value)
{
    Settings.IPAddress = value;
}

void assignIPPort(const QString &value)
{
    const std::int32_t number = ParseLeadingNumber(value);
    Settings.IPPort = number > 0 ? number : Variables::SettingsRecord().IPPort;
}

void assignAutoConnect(const QString &value)
{
    Settings.AutoConnect = toFlag(value == QLatin1String("Yes"));
}

void assignSendOnConnect(const QString &value)
{
    Settings.SendOnConnect = toFlag(value == QLatin1String("Yes"));
}

void assignSendString(const QString &value)
{
    Settings.SendString = value;
}

// Each key is compared case-sensitively with the start of a line. Its value begins after
// the key and one separator character, which is never examined, and is cut to a limit.
struct Key {
    const char *name;
    qsizetype maxLength;
    void (*assign)(const QString &value);
};

const Key Keys[] = {
    {"Comm Port", 15, assignCommPort},          {"Baud Rate", 15, assignBaudRate},
    {"Server IP Address", 20, assignIPAddress}, {"Server IP Port", 15, assignIPPort},
    {"Auto Connect", 3, assignAutoConnect},     {"Send on Connect", 3, assignSendOnConnect},
    {"Send String", 30, assignSendString},
};

void applyLine(const QString &line)
{
    for (const Key &key : Keys) {
        const QLatin1String name(key.name);
        if (line.startsWith(name, Qt::CaseSensitive)) {
            key.assign(line.mid(name.size() + 1, key.maxLength));
            return;
        }
    }
}

QString yesNo(Flag flag)
{
    return isTrue(flag) ? QStringLiteral("Yes") : QStringLiteral("No");
}

QByteArray configText()
{
    const QString text = QStringLiteral("CONFIGURATION\r\n") + QStringLiteral("Comm Port=") +
                         QString::number(Settings.CommPort) + QStringLiteral("\r\nBaud Rate=") +
                         Settings.BaudRate + QStringLiteral("\r\nServer IP Address=") +
                         Settings.IPAddress + QStringLiteral("\r\nServer IP Port=") +
                         QString::number(Settings.IPPort) + QStringLiteral("\r\nAuto Connect=") +
                         yesNo(Settings.AutoConnect) + QStringLiteral("\r\nSend on Connect=") +
                         yesNo(Settings.SendOnConnect) + QStringLiteral("\r\nSend String=") +
                         Settings.SendString + QStringLiteral("\r\n");
    return text.toLatin1();
}

} // namespace

Flag ReadConfigFile()
{
    Variables::applyDefaults();
    // What a write killed half way left behind is removed before anything else is written.
    removeStrayTemporaries(Settings.AppPath,
                           {QStringLiteral("velkbrix.ini"), QStringLiteral("Errorlog.txt")});
    // A link that someone else could have planted is not read: its settings could come from
    // a file the user may not read, and the write at shut-down would put them in the folder.
    // It counts as no file, and that write replaces the link itself.
    if (isRefusedLink(configPath())) {
        WriteErrorLog(
            QStringLiteral("velkbrix.ini not read: a link that another user could have placed"),
            FileErrorLocation);
        return FlagTrue;
    }
    // Anything but a regular file counts as no file, and is never opened: a pipe or a device
    // could hold start-up forever.
    if (!QFileInfo(configPath()).isFile())
        return FlagTrue;
    try {
        // Every line is read before any is applied: a file that cannot be read to its end
        // changes no setting.
        const QList<QByteArray> lines = readLines(configPath());
        for (const QByteArray &line : lines)
            applyLine(QString::fromLatin1(line));
        return FlagTrue;
    } catch (const Failure &failure) {
        LogError(QStringLiteral("Error Reading velkbrix.ini file"), FileErrorLocation, failure);
        // Kept aside rather than deleted, so that the user's values can be recovered. Only the
        // name in the folder moves, a link as a link; whatever else stands there stays put.
        const QFileInfo entry(configPath());
        if (entry.isFile() || entry.isSymLink())
            renameToFreeName(configPath(), configPath() + QStringLiteral(".bad"), QString());
        return FlagFalse;
    }
}

Flag WriteConfigFile()
{
    try {
        replaceFile(configPath(), configText());
        return FlagTrue;
    } catch (const Failure &failure) {
        LogError(QStringLiteral("Error Writing velkbrix.ini file"), FileErrorLocation, failure);
        return FlagFalse;
    }
}

} // namespace FileAccess
