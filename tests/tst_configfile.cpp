/*
 * Exercises FileAccess::ReadConfigFile and WriteConfigFile in a fresh temporary folder per case,
 * through the Settings and AppPath globals that both calls take. The read table pins down how each
 * key is parsed, which lines are ignored, the length caps and the line-count limit; a file that
 * fails to read gives FlagFalse, is renamed aside to velkbrix.ini.bad and is logged in
 * Errorlog.txt. Write cases check the exact bytes, that a failed write leaves the old file whole
 * and, by running the real program over each kind of node at that name, where the settings end up.
 */
#include "BridgeProcess.h"
#include "FileBytes.h"
#include "FileKinds.h"
#include "files/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/resource.h>

namespace
{

// The settings the reader fills and the writer takes, and the folder they are kept in.
StoredSettings Settings;
// Ends in a slash; the read and write calls take it as the folder prefix.
QString AppPath;

// The stored settings, with the defaults as initial values.
struct Stored {
    // Designated initializers in the read table change only the fields a row names, leaving the
    // rest at these defaults.
    int commPort = 1;
    QString baudRate = QStringLiteral("9600");
    QString ipAddress = QStringLiteral("127.0.0.1");
    int ipPort = 1260;
    bool autoConnect = false;
    bool sendOnConnect = false;
    QString sendString = {};
};

// What the writer produces from the defaults: a header, then one key per line in this order, each
// ending in CR LF.
const QByteArray DefaultFile = "CONFIGURATION\r\n"
                               "Comm Port=1\r\n"
                               "Baud Rate=9600\r\n"
                               "Server IP Address=127.0.0.1\r\n"
                               "Server IP Port=1260\r\n"
                               "Auto Connect=No\r\n"
                               "Send on Connect=No\r\n"
                               "Send String=\r\n";

// The same layout with every value changed, including a port above 65535 and a send string with a
// byte above 0x7F.
const QByteArray ChangedFile = "CONFIGURATION\r\n"
                               "Comm Port=12\r\n"
                               "Baud Rate=115200\r\n"
                               "Server IP Address=127.168.10.20\r\n"
                               "Server IP Port=70000\r\n"
                               "Auto Connect=Yes\r\n"
                               "Send on Connect=No\r\n"
                               "Send String=PING,^M\xe9\r\n";

// What a user keeps in the file, and what the program writes back from it.
const QByteArray UsersFile = "Server IP Port=4321\r\nSend String=kept\r\n";
// Writing keeps the user's port and send string and fills in every other key at its default, in
// the writer's order.
const QByteArray UsersFileRewritten =
    QByteArray(DefaultFile).replace("Port=1260", "Port=4321").replace("String=", "String=kept");

// Where the settings are after shut-down.
enum class Written { InFolder, InLinkTarget, Nowhere };

// Matches ChangedFile key for key, so reading that file must give these values and writing these
// must give that file.
const Stored Changed{
    12,    QStringLiteral("115200"),       QStringLiteral("127.168.10.20"), 70000, true,
    false, QStringLiteral("PING,^M\u00e9")};

// Copies a Stored into the global Settings in the types it uses: the port narrowed to 16 bits and
// the booleans converted with toFlag.
void store(const Stored &s)
{
    Settings.CommPort = std::int16_t(s.commPort);
    Settings.BaudRate = s.baudRate;
    Settings.IPAddress = s.ipAddress;
    Settings.IPPort = s.ipPort;
    Settings.AutoConnect = toFlag(s.autoConnect);
    Settings.SendOnConnect = toFlag(s.sendOnConnect);
    Settings.SendString = s.sendString;
}

// The number and description of an operating system failure as the log shows them.
QString systemError(int number)
{
    // Gives " <n> - <message>", the text expected after "Error # " in a log line.
    return QStringLiteral(" %1 - ").arg(number) + QString::fromLocal8Bit(std::strerror(number));
}

// Pipes, devices and dangling links included, in plain code order.
QStringList everyEntry(const QDir &folder)
{
    QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    entries.sort();
    return entries;
}

QByteArray lines(int count, const QByteArray &line)
{
    return line.repeated(count);
}

} // namespace

Q_DECLARE_METATYPE(Stored)
Q_DECLARE_METATYPE(Written)

class tst_ConfigFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void read_data();
    void read();
    void readFailureKeepsEarlierBadFile();
    void readErrorOfTheSystem();
    void readFailureMovesOnlyTheLink();
    void write_data();
    void write();
    void writeThenReadGivesSameSettings();
    void failedWriteKeepsOldFileWhole();
    void runOverEachKindOfName_data();
    void runOverEachKindOfName();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString iniPath() const { return path(QStringLiteral("velkbrix.ini")); }
    QString lastLogLine() const;
    QStringList entries() const
    {
        // Leaves out hidden and system entries such as pipes and devices, unlike everyEntry.
        return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    void verifySettings(const Stored &expected);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ConfigFile::init()
{
    // A new folder per case, so no file from an earlier case is seen.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    AppPath = m_dir->path() + QLatin1Char('/');
    // Values that no row expects, so that every default must be assigned by the reader.
    store({9, QStringLiteral("1"), QStringLiteral("junk"), 7, true, true, QStringLiteral("junk")});
}

void tst_ConfigFile::cleanup()
{
    m_dir.reset();
}

QString tst_ConfigFile::lastLogLine() const
{
    // A log ending in LF splits into an empty last element, so the last line is the one before it,
    // with its final character removed; with fewer than two elements there is no complete line and
    // an empty string is returned.
    const QList<QByteArray> log = readAll(path(QStringLiteral("Errorlog.txt"))).split('\n');
    return log.size() < 2 ? QString() : QString::fromUtf8(log[log.size() - 2]).chopped(1);
}

void tst_ConfigFile::verifySettings(const Stored &expected)
{
    QCOMPARE(int(Settings.CommPort), expected.commPort);
    QCOMPARE(Settings.BaudRate, expected.baudRate);
    QCOMPARE(Settings.IPAddress, expected.ipAddress);
    QCOMPARE(Settings.IPPort, expected.ipPort);
    QCOMPARE(Settings.AutoConnect, toFlag(expected.autoConnect));
    QCOMPARE(Settings.SendOnConnect, toFlag(expected.sendOnConnect));
    QCOMPARE(Settings.SendString, expected.sendString);
}

void tst_ConfigFile::read_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<Stored>("expected");
    QTest::addColumn<bool>("readable");
    // Longer than the caps the reader keeps, 30 characters of send string and 20 of address, as
    // the rows below expect.
    const QByteArray forty(40, 'S');
    const QByteArray address25 = "127.20.30.40.50.60.70.80";

    // No file, an empty file and a header alone all succeed with every default, which init's junk
    // values prove the reader assigned.
    QTest::newRow("no file") << QByteArray() << Stored{} << true;
    QTest::newRow("empty") << QByteArray("") << Stored{} << true;
    QTest::newRow("header only") << QByteArray("CONFIGURATION\r\n") << Stored{} << true;
    QTest::newRow("every key") << ChangedFile << Changed << true;
    // The reader takes LF, CR or CR LF as a line end, and they may be mixed in one file.
    QTest::newRow("every key, LF only")
        << QByteArray(ChangedFile).replace("\r\n", "\n") << Changed << true;
    QTest::newRow("every key, CR only")
        << QByteArray(ChangedFile).replace("\r\n", "\r") << Changed << true;
    QTest::newRow("every key, mixed line ends")
        << QByteArray(ChangedFile).replace("\r\nBaud", "\nBaud").replace("\r\nAuto", "\rAuto")
        << Changed << true;
    QTest::newRow("no line end at the end")
        << QByteArray("Comm Port=4") << Stored{.commPort = 4} << true;
    // Key names match only in their exact letter case, so all three lines are ignored.
    QTest::newRow("wrong letter case")
        << QByteArray("comm port=3\r\nCOMM PORT=4\r\nComm port=5\r\n") << Stored{} << true;
    // A colon works as well as an equals sign between key and value.
    QTest::newRow("colon separator")
        << QByteArray("Comm Port:3\r\n") << Stored{.commPort = 3} << true;
    // Zero, negative and non-numeric ports keep the default, but a number followed by letters uses
    // its leading digits, so 3x gives 3.
    QTest::newRow("Comm Port 0") << QByteArray("Comm Port=0\r\n") << Stored{} << true;
    QTest::newRow("Comm Port -2") << QByteArray("Comm Port=-2\r\n") << Stored{} << true;
    QTest::newRow("Comm Port abc") << QByteArray("Comm Port=abc\r\n") << Stored{} << true;
    QTest::newRow("Comm Port 3x") << QByteArray("Comm Port=3x\r\n") << Stored{.commPort = 3}
                                  << true;
    QTest::newRow("Comm Port 32767")
        << QByteArray("Comm Port=32767\r\n") << Stored{.commPort = 32767} << true;
    QTest::newRow("Comm Port without value") << QByteArray("Comm Port\r\n") << Stored{} << true;
    // 40000 does not fit the 16-bit port, so the whole read fails, yet the Baud Rate before it
    // stays set and the Server IP Port after it is never applied.
    QTest::newRow("Comm Port 40000")
        << QByteArray("Baud Rate=19200\r\nComm Port=40000\r\nServer IP Port=99\r\n")
        << Stored{.baudRate = QStringLiteral("19200")} << false;
    QTest::newRow("Comm Port set before 40000")
        << QByteArray("Comm Port=5\r\nComm Port=40000\r\n") << Stored{.commPort = 5} << false;
    QTest::newRow("Baud Rate 19200")
        << QByteArray("Baud Rate=19200\r\n") << Stored{.baudRate = QStringLiteral("19200")} << true;
    // An empty or zero baud rate keeps the default; a number in exponent form is stored as the
    // plain integer 19200.
    QTest::newRow("Baud Rate empty") << QByteArray("Baud Rate=\r\n") << Stored{} << true;
    QTest::newRow("Baud Rate 0") << QByteArray("Baud Rate=0\r\n") << Stored{} << true;
    QTest::newRow("Baud Rate with exponent") << QByteArray("Baud Rate=1.92e4\r\n")
                                             << Stored{.baudRate = QStringLiteral("19200")} << true;
    QTest::newRow("Server IP Port 0") << QByteArray("Server IP Port=0\r\n") << Stored{} << true;
    // The IP port is not limited to 65535, but 3000000000, past what a signed 32-bit integer
    // holds, fails the read.
    QTest::newRow("Server IP Port 70000")
        << QByteArray("Server IP Port=70000\r\n") << Stored{.ipPort = 70000} << true;
    QTest::newRow("Server IP Port beyond 32 bits")
        << QByteArray("Server IP Port=3000000000\r\n") << Stored{} << false;
    // A flag turns on only when its value starts with "Yes" exactly, with a capital Y and no
    // leading blank, so Yesterday counts too.
    QTest::newRow("Auto Connect Yes")
        << QByteArray("Auto Connect=Yes\r\n") << Stored{.autoConnect = true} << true;
    QTest::newRow("Auto Connect yes") << QByteArray("Auto Connect=yes\r\n") << Stored{} << true;
    QTest::newRow("Auto Connect YES") << QByteArray("Auto Connect=YES\r\n") << Stored{} << true;
    QTest::newRow("Auto Connect blank Yes")
        << QByteArray("Auto Connect= Yes\r\n") << Stored{} << true;
    QTest::newRow("Auto Connect Yesterday")
        << QByteArray("Auto Connect=Yesterday\r\n") << Stored{.autoConnect = true} << true;
    QTest::newRow("Send on Connect Yes")
        << QByteArray("Send on Connect=Yes\r\n") << Stored{.sendOnConnect = true} << true;
    // Longer values are cut to their first 30 characters.
    QTest::newRow("40-character send string")
        << QByteArray("Send String=" + forty + "\r\n")
        << Stored{.sendString = QString::fromLatin1(forty.left(30))} << true;
    QTest::newRow("send string with commas")
        << QByteArray("Send String=a,b,,c\r\n") << Stored{.sendString = QStringLiteral("a,b,,c")}
        << true;
    // A lone CR ends a line, and CR CR gives an empty line that is skipped.
    QTest::newRow("a lone CR ends a line")
        << QByteArray("Send String=a\rComm Port=4\r\rBaud Rate=19200")
        << Stored{.commPort = 4,
                  .baudRate = QStringLiteral("19200"),
                  .sendString = QStringLiteral("a")}
        << true;
    QTest::newRow("25-character address")
        << QByteArray("Server IP Address=" + address25 + "\r\n")
        << Stored{.ipAddress = QString::fromLatin1(address25.left(20))} << true;
    // Lines without a known key, including one with no separator and a bracketed section, are
    // ignored wherever they stand.
    QTest::newRow("lines out of order")
        << QByteArray("Send String=PING\r\njunk\r\n[section]\r\nComm Port=2\r\nfoo=bar\r\n")
        << Stored{.commPort = 2, .sendString = QStringLiteral("PING")} << true;
    // A later line for the same key wins.
    QTest::newRow("key given twice")
        << QByteArray("Comm Port=2\r\nComm Port=3\r\n") << Stored{.commPort = 3} << true;
    // A line of 1 MiB is read through: its value is cut to 30 characters and the next line still
    // counts.
    QTest::newRow("very long line")
        << QByteArray("Send String=" + QByteArray(1 << 20, 'L') + "\r\nComm Port=6\r\n")
        << Stored{.commPort = 6, .sendString = QString(30, QLatin1Char('L'))} << true;
    // 32,767 lines is the most the reader accepts; one more fails the read whether lines end in LF
    // or CR, even with the key on the first line.
    QTest::newRow("32,767 lines") << lines(32766, "x\r\n") + "Comm Port=3\r\n"
                                  << Stored{.commPort = 3} << true;
    QTest::newRow("32,768 lines") << "Comm Port=3\r\n" + lines(32767, "x\n") << Stored{} << false;
    QTest::newRow("32,768 lines, CR only")
        << "Comm Port=3\r" + lines(32767, "x\r") << Stored{} << false;
    // The file is read in blocks of 4,096 bytes: a CR at the end of one and the LF at the
    // start of the next are still one line end, so this is one line short of too many.
    QTest::newRow("32,767 lines, a CR LF across two blocks")
        << QByteArray(4095, 'x') + "\r\n" + lines(32765, "x\r\n") + "Comm Port=3\r\n"
        << Stored{.commPort = 3} << true;
}

void tst_ConfigFile::read()
{
    QFETCH(QByteArray, content);
    QFETCH(Stored, expected);
    QFETCH(bool, readable);
    if (!content.isNull())
        QVERIFY(writeAll(iniPath(), content));

    // The read must return FlagTrue exactly when the row says the file is readable.
    QCOMPARE(FileAccess::ReadConfigFile(AppPath, Settings), toFlag(readable));

    verifySettings(expected);
    // A successful read leaves the folder as it was; a failed one moves the file unchanged to
    // velkbrix.ini.bad and adds a log line.
    if (content.isNull()) {
        QCOMPARE(entries(), QStringList());
    } else if (readable) {
        QCOMPARE(entries(), QStringList{QStringLiteral("velkbrix.ini")});
        QCOMPARE(readAll(iniPath()), content);
    } else {
        QCOMPARE(entries(),
                 (QStringList{QStringLiteral("Errorlog.txt"), QStringLiteral("velkbrix.ini.bad")}));
        QCOMPARE(readAll(path(QStringLiteral("velkbrix.ini.bad"))), content);
        const QString line = lastLogLine();
        // The log line holds the category padded to 36 characters from column 24, and the message
        // from column 60.
        QCOMPARE(line.mid(24, 36), QStringLiteral("File Error").leftJustified(36));
        QVERIFY2(
            line.mid(60).startsWith(QStringLiteral("Error Reading velkbrix.ini file: Error # ")),
            qPrintable(line));
    }
}

void tst_ConfigFile::readFailureKeepsEarlierBadFile()
{
    // With velkbrix.ini.bad already taken, the rejected file becomes velkbrix.ini.bad (2) and the
    // older one stays as it was.
    QVERIFY(writeAll(path(QStringLiteral("velkbrix.ini.bad")), "older"));
    QVERIFY(writeAll(iniPath(), "Comm Port=99999\r\n"));

    QCOMPARE(FileAccess::ReadConfigFile(AppPath, Settings), FlagFalse);

    QCOMPARE(readAll(path(QStringLiteral("velkbrix.ini.bad"))), QByteArray("older"));
    QCOMPARE(readAll(path(QStringLiteral("velkbrix.ini.bad (2)"))),
             QByteArray("Comm Port=99999\r\n"));
    QVERIFY(!QFile::exists(iniPath()));
}

void tst_ConfigFile::readErrorOfTheSystem()
{
    // Reading the start of the process's own memory fails with EIO, whoever runs the test.
    if (!QFile::exists(QStringLiteral("/proc/self/mem")))
        QSKIP("needs /proc/self/mem");
    // A link rather than a copy, so the reader opens the memory file itself.
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), iniPath()));

    QCOMPARE(FileAccess::ReadConfigFile(AppPath, Settings), FlagFalse);

    // Failure leaves every default, and the log carries the system's own error number and text.
    verifySettings(Stored{});
    QCOMPARE(lastLogLine().mid(60),
             QStringLiteral("Error Reading velkbrix.ini file: Error # ") + systemError(EIO));
    QVERIFY(QFileInfo(path(QStringLiteral("velkbrix.ini.bad"))).isSymLink());
}

// A file kept elsewhere through a link stays where it is; the link goes aside in its place.
void tst_ConfigFile::readFailureMovesOnlyTheLink()
{
    const QByteArray content = "Comm Port=40000\r\n";
    FileKindFixture fixture(iniPath());
    QCOMPARE(fixture.make(FileKind::LinkToRegular, content), QString());

    QCOMPARE(FileAccess::ReadConfigFile(AppPath, Settings), FlagFalse);

    // The moved link still points at the same target, whose folder holds only that file with its
    // content unchanged.
    QCOMPARE(QFileInfo(path(QStringLiteral("velkbrix.ini.bad"))).symLinkTarget(), fixture.target());
    QCOMPARE(fixture.elsewhereEntries(), QStringList{QStringLiteral("target")});
    QCOMPARE(readAll(fixture.target()), content);
    QCOMPARE(everyEntry(QDir(m_dir->path())),
             (QStringList{QStringLiteral("Errorlog.txt"), QStringLiteral("velkbrix.ini.bad")}));
}

void tst_ConfigFile::write_data()
{
    QTest::addColumn<Stored>("settings");
    QTest::addColumn<int>("autoConnectFlag");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("defaults") << Stored{} << int(FlagFalse) << DefaultFile;
    QTest::newRow("changed") << Changed << int(FlagTrue) << ChangedFile;
    // Only -1 counts as true.
    QTest::newRow("negative port, flag 1")
        << Stored{.commPort = -3} << 1
        << QByteArray(DefaultFile).replace("Comm Port=1\r", "Comm Port=-3\r");
}

void tst_ConfigFile::write()
{
    QFETCH(Stored, settings);
    QFETCH(int, autoConnectFlag);
    QFETCH(QByteArray, expected);
    // The old file holds a key and a free-form line, and the writer replaces the whole file,
    // keeping neither.
    QVERIFY(writeAll(iniPath(), "Comm Port=7\r\nmy own notes\r\n"));
    store(settings);
    // Set after store so the row's raw integer reaches the writer; with 1, Auto Connect is written
    // as No.
    Settings.AutoConnect = Flag(autoConnectFlag);

    QCOMPARE(FileAccess::WriteConfigFile(AppPath, Settings), FlagTrue);

    QCOMPARE(readAll(iniPath()), expected);
    QCOMPARE(entries(), QStringList{QStringLiteral("velkbrix.ini")});
}

void tst_ConfigFile::writeThenReadGivesSameSettings()
{
    store(Changed);
    QCOMPARE(FileAccess::WriteConfigFile(AppPath, Settings), FlagTrue);
    // Reset to the defaults in between, so only values read back from the file can match Changed.
    store(Stored{});
    QCOMPARE(FileAccess::ReadConfigFile(AppPath, Settings), FlagTrue);
    verifySettings(Changed);
}

void tst_ConfigFile::failedWriteKeepsOldFileWhole()
{
    // A file size limit makes the write fail part way, as a full disk would; unlike
    // permissions it holds for root too.
    QVERIFY(writeAll(iniPath(), ChangedFile));
    // A send string of 5,000 characters, well beyond the 4,096-byte file size limit set below.
    store(Stored{.sendString = QString(5000, QLatin1Char('S'))});
    // With SIGXFSZ ignored, writing past the limit fails with EFBIG instead of ending the test
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlim_t oldLimit = limit.rlim_cur;
    limit.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);

    const Flag result = FileAccess::WriteConfigFile(AppPath, Settings);

    // The limit and the handler are put back before any check, because a failing QCOMPARE returns
    // from the function at once.
    limit.rlim_cur = oldLimit;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(result, FlagFalse);
    // The old file is untouched and no partial file is left beside it, only the error log.
    QCOMPARE(readAll(iniPath()), ChangedFile);
    QCOMPARE(entries(),
             (QStringList{QStringLiteral("Errorlog.txt"), QStringLiteral("velkbrix.ini")}));
    QCOMPARE(lastLogLine().mid(60),
             QStringLiteral("Error Writing velkbrix.ini file: Error # ") + systemError(EFBIG));
}

void tst_ConfigFile::runOverEachKindOfName_data()
{
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<Written>("written");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("absent") << FileKind::Absent << Written::InFolder << DefaultFile;
    // A regular file, or one reached through a link, is read at start-up and written back with the
    // user's keys kept; through a link the target is rewritten and the link stays.
    QTest::newRow("regular file") << FileKind::Regular << Written::InFolder << UsersFileRewritten;
    QTest::newRow("link to a regular file")
        << FileKind::LinkToRegular << Written::InLinkTarget << UsersFileRewritten;
    // A link to anything but a regular file is replaced by a regular file holding the defaults,
    // while a real pipe, device or directory is left in place and only the log gains an error
    // line.
    QTest::newRow("link to a pipe") << FileKind::LinkToFifo << Written::InFolder << DefaultFile;
    QTest::newRow("link to a device") << FileKind::LinkToDevice << Written::InFolder << DefaultFile;
    QTest::newRow("link to a directory")
        << FileKind::LinkToDirectory << Written::InFolder << DefaultFile;
    QTest::newRow("dangling link") << FileKind::DanglingLink << Written::InFolder << DefaultFile;
    QTest::newRow("pipe") << FileKind::Fifo << Written::Nowhere << QByteArray();
    QTest::newRow("device") << FileKind::Device << Written::Nowhere << QByteArray();
    QTest::newRow("directory") << FileKind::Directory << Written::Nowhere << QByteArray();
}

// The real program started over each kind of velkbrix.ini and stopped with SIGTERM: start-up
// never blocks, no pipe, device or directory is replaced, and the settings land in a regular file.
void tst_ConfigFile::runOverEachKindOfName()
{
    QFETCH(FileKind, kind);
    QFETCH(Written, written);
    QFETCH(QByteArray, expected);
    BridgeProcess bridge;
    const QDir folder(bridge.folder());
    const QString ini = folder.filePath(QStringLiteral("velkbrix.ini"));
    FileKindFixture fixture(ini);
    // The fixture returns a reason when it cannot make that kind of node here, and the case is
    // then skipped.
    if (const QString refusal = fixture.make(kind, UsersFile); !refusal.isEmpty())
        QSKIP(qPrintable(refusal));
    // Entries outside the folder, taken before the run to check afterwards that the program left
    // them alone.
    const QStringList elsewhere = fixture.elsewhereEntries();
    // Without a serial device, start-up ends at the serial failure and connects nowhere.
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("no-such-device")),
                        folder.filePath(QStringLiteral("com1"))));

    QVERIFY(bridge.start(BridgeProcess::environmentWithoutDisplay()));
    // Reported after the file was read: a start-up blocked on opening a pipe never gets here.
    QTRY_VERIFY_WITH_TIMEOUT(bridge.standardError().contains("Serial Error"), 5000);
    // The program must end with status 0, and the settings are written during that shut-down.
    QCOMPARE(bridge.terminate(2000), 0);

    // No node the fixture made may have been replaced or changed.
    const QStringList disturbed = fixture.disturbedNodes();
    QVERIFY2(disturbed.isEmpty(), qPrintable(disturbed.join(QStringLiteral("; "))));
    QCOMPARE(fixture.elsewhereEntries(), elsewhere);
    // The folder must end with exactly these names, plus Errorlog.txt when the write failed.
    QStringList files{QStringLiteral("com1"), QStringLiteral("velkbrix"),
                      QStringLiteral("velkbrix.ini")};
    const QFileInfo info(ini);
    switch (written) {
    case Written::InFolder:
        QVERIFY(!info.isSymLink() && info.isFile());
        QCOMPARE(readAll(ini), expected);
        break;
    case Written::InLinkTarget:
        QCOMPARE(info.symLinkTarget(), fixture.target());
        QCOMPARE(readAll(fixture.target()), expected);
        break;
    case Written::Nowhere:
        files.append(QStringLiteral("Errorlog.txt"));
        QVERIFY(readAll(folder.filePath(files.last()))
                    .contains("Error Writing velkbrix.ini file: Error # "));
        break;
    }
    files.sort();
    QCOMPARE(everyEntry(folder), files);
}

QTEST_GUILESS_MAIN(tst_ConfigFile)
#include "tst_configfile.moc"
