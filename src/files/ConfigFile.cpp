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

// Values end by column 42 at the latest; keeping only the start of each line bounds the
// memory that a huge hand-edited file can take.
constexpr qsizetype KeptLineLength = 64;
// The line count is a 16-bit number: one line more is a read failure.
constexpr qsizetype MaxLines = std::numeric_limits<std::int16_t>::max();

QString configPath(const QString &appPath)
{
    return appPath + QStringLiteral("velkbrix.ini");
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

void assignCommPort(StoredSettings &settings, const QString &value)
{
    const std::int32_t number = ParseLeadingNumber(value);
    if (number > std::numeric_limits<std::int16_t>::max())
        throw Failure::fromErrno(ERANGE);
    settings.CommPort = number > 0 ? std::int16_t(number) : StoredSettings().CommPort;
}

void assignBaudRate(StoredSettings &settings, const QString &value)
{
    const std::int32_t number = ParseLeadingNumber(value);
    settings.BaudRate = number > 0 ? QString::number(number) : StoredSettings().BaudRate;
}

void assignIPAddress(StoredSettings &settings, const QString &value)
{
    settings.IPAddress = value;
}

void assignIPPort(StoredSettings &settings, const QString &value)
{
    const std::int32_t number = ParseLeadingNumber(value);
    settings.IPPort = number > 0 ? number : StoredSettings().IPPort;
}

void assignAutoConnect(StoredSettings &settings, const QString &value)
{
    settings.AutoConnect = toFlag(value == QLatin1String("Yes"));
}

void assignSendOnConnect(StoredSettings &settings, const QString &value)
{
    settings.SendOnConnect = toFlag(value == QLatin1String("Yes"));
}

void assignSendString(StoredSettings &settings, const QString &value)
{
    settings.SendString = value;
}

// Each key is compared case-sensitively with the start of a line. Its value begins after
// the key and one separator character, which is never examined, and is cut to a limit.
struct Key {
    const char *name;
    qsizetype maxLength;
    void (*assign)(StoredSettings &settings, const QString &value);
};

const Key Keys[] = {
    {"Comm Port", 15, assignCommPort},          {"Baud Rate", 15, assignBaudRate},
    {"Server IP Address", 20, assignIPAddress}, {"Server IP Port", 15, assignIPPort},
    {"Auto Connect", 3, assignAutoConnect},     {"Send on Connect", 3, assignSendOnConnect},
    {"Send String", 30, assignSendString},
};

void applyLine(StoredSettings &settings, const QString &line)
{
    for (const Key &key : Keys) {
        const QLatin1String name(key.name);
        if (line.startsWith(name, Qt::CaseSensitive)) {
            key.assign(settings, line.mid(name.size() + 1, key.maxLength));
            return;
        }
    }
}

QString yesNo(Flag flag)
{
    return isTrue(flag) ? QStringLiteral("Yes") : QStringLiteral("No");
}

QByteArray configText(const StoredSettings &s)
{
    const QString text = QStringLiteral("CONFIGURATION\r\n") + QStringLiteral("Comm Port=") +
                         QString::number(s.CommPort) + QStringLiteral("\r\nBaud Rate=") +
                         s.BaudRate + QStringLiteral("\r\nServer IP Address=") + s.IPAddress +
                         QStringLiteral("\r\nServer IP Port=") + QString::number(s.IPPort) +
                         QStringLiteral("\r\nAuto Connect=") + yesNo(s.AutoConnect) +
                         QStringLiteral("\r\nSend on Connect=") + yesNo(s.SendOnConnect) +
                         QStringLiteral("\r\nSend String=") + s.SendString + QStringLiteral("\r\n");
    return text.toLatin1();
}

} // namespace

Flag ReadConfigFile(const QString &appPath, StoredSettings &settings)
{
    settings = StoredSettings();
    const QString path = configPath(appPath);
    // What a write killed half way left behind is removed before anything else is written.
    removeStrayTemporaries(appPath,
                           {QStringLiteral("velkbrix.ini"), QStringLiteral("Errorlog.txt")});
    // A link that someone else could have planted is not read: its settings could come from
    // a file the user may not read, and the write at shut-down would put them in the folder.
    // It counts as no file, and that write replaces the link itself.
    if (isRefusedLink(path)) {
        WriteErrorLog(
            appPath,
            QStringLiteral("velkbrix.ini not read: a link that another user could have placed"),
            FileErrorLocation);
        return FlagTrue;
    }
    // Anything but a regular file counts as no file, and is never opened: a pipe or a device
    // could hold start-up forever.
    if (!QFileInfo(path).isFile())
        return FlagTrue;
    try {
        // Every line is read before any is applied: a file that cannot be read to its end
        // changes no setting.
        const QList<QByteArray> lines = readLines(path);
        for (const QByteArray &line : lines)
            applyLine(settings, QString::fromLatin1(line));
        return FlagTrue;
    } catch (const Failure &failure) {
        LogError(appPath, QStringLiteral("Error Reading velkbrix.ini file"), FileErrorLocation,
                 failure);
        // Kept aside rather than deleted, so that the user's values can be recovered. Only the
        // name in the folder moves, a link as a link; whatever else stands there stays put.
        const QFileInfo entry(path);
        if (entry.isFile() || entry.isSymLink())
            renameToFreeName(path, path + QStringLiteral(".bad"), QString());
        return FlagFalse;
    }
}

Flag WriteConfigFile(const QString &appPath, const StoredSettings &settings)
{
    try {
        replaceFile(configPath(appPath), configText(settings));
        return FlagTrue;
    } catch (const Failure &failure) {
        LogError(appPath, QStringLiteral("Error Writing velkbrix.ini file"), FileErrorLocation,
                 failure);
        return FlagFalse;
    }
}

} // namespace FileAccess
