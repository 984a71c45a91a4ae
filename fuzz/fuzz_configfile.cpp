// ReadConfigFile on any file: no crash or undefined behaviour, the settings stay within what
// the rest of the program relies on, a failed file is kept aside whole, and whatever was read
// survives a write and a second read unchanged.
#include "files/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace
{

// What the reader fills and the writer takes.
StoredSettings Settings;

// Writes the broken property to standard error and aborts, so the fuzzing engine records the input
// as a crash.
void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// The folder is created once per process and reused for every input, preferring /dev/shm when it
// exists; each run removes its files at the end, so no input sees another's files.
QTemporaryDir &folder()
{
    // On tmpfs the writer's fsync costs nothing.
    static const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/velk-fuzz-XXXXXX"));
    return dir;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Accepts digits only, with no leading zero and not empty: "9600" passes, while "09600", "0",
// "+9600" and "" fail.
bool isPositiveDecimal(const QString &text)
{
    if (text.isEmpty() || text.front() == QLatin1Char('0'))
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Puts the seven stored fields in one tuple, so two snapshots compare with a single ==.
auto stored()
{
    return std::make_tuple(Settings.CommPort, Settings.BaudRate, Settings.IPAddress,
                           Settings.IPPort, Settings.AutoConnect, Settings.SendOnConnect,
                           Settings.SendString);
}

void checkSettings()
{
    check(Settings.CommPort >= 1, "CommPort >= 1");
    check(Settings.IPPort >= 1, "IPPort >= 1");
    check(isPositiveDecimal(Settings.BaudRate), "BaudRate is a positive decimal");
    check(Settings.SendString.size() <= 30, "SendString <= 30 characters");
    check(Settings.IPAddress.size() <= 20, "IPAddress <= 20 characters");
    for (Flag flag : {Settings.AutoConnect, Settings.SendOnConnect})
        check(flag == FlagTrue || flag == FlagFalse, "flags are -1 or 0");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    QDir dir(folder().path());
    // The trailing separator lets the reader and writer append the file name to this path as it
    // is.
    const QString appPath = dir.path() + QLatin1Char('/');
    const QString ini = dir.filePath(QStringLiteral("velkbrix.ini"));
    QFile file(ini);
    check(file.open(QIODevice::WriteOnly) && file.write(content) == content.size(), "set up");
    file.close();

    // The settings object is never reset between inputs, so after a failed read it may still hold
    // values from an earlier input.
    const Flag result = FileAccess::ReadConfigFile(appPath, Settings);
    // Runs whether the read succeeded or not, so even a refused file must leave every field within
    // range.
    checkSettings();
    if (result == FlagTrue) {
        // The snapshot is taken before the write, so the write and the second read are both
        // compared against what the first read produced.
        const auto first = stored();
        check(FileAccess::WriteConfigFile(appPath, Settings) == FlagTrue, "written");
        check(FileAccess::ReadConfigFile(appPath, Settings) == FlagTrue, "read back");
        check(stored() == first, "a write and a read change nothing");
    } else {
        check(result == FlagFalse, "result is a flag");
        // A failed file must be renamed to velkbrix.ini.bad with exactly the bytes written above.
        check(!QFile::exists(ini), "a failed file is moved away");
        check(readAll(dir.filePath(QStringLiteral("velkbrix.ini.bad"))) == content,
              "a failed file is kept whole");
    }

    // Hidden and System files are listed too, so nothing the reader or writer created survives
    // into the next input.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(name);
    return 0;
}
