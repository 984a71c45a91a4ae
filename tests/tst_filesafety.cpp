#include "BridgeProcess.h"
#include "FileBytes.h"
#include "PseudoTerminal.h"
#include "files/FileIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{

// What must not change about a file that only root may read.
struct Identity {
    QByteArray bytes;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    ino_t inode = 0;

    bool operator==(const Identity &) const = default;
};

Identity identityOf(const QString &path)
{
    struct stat entry;
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return {};
    return {readAll(path), entry.st_mode, entry.st_uid, entry.st_gid, entry.st_ino};
}

QString describe(const Identity &identity)
{
    return QStringLiteral("%1 bytes, mode %2, owner %3:%4, inode %5")
        .arg(identity.bytes.size())
        .arg(identity.mode, 0, 8)
        .arg(identity.owner)
        .arg(identity.group)
        .arg(identity.inode);
}

const passwd *nobody()
{
    return ::getpwnam("nobody");
}

// The regular files in `folder` (links not followed) whose content holds `mark`.
QStringList filesHolding(const QDir &folder, const QByteArray &mark)
{
    QStringList holders;
    for (const QFileInfo &entry :
         folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (readAll(entry.filePath()).contains(mark))
            holders.append(entry.fileName());
    }
    return holders;
}

QStringList everyEntry(const QString &folder)
{
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                                 QDir::NoDotAndDotDot);
    entries.sort();
    return entries;
}

// The folder's entries as they should be: the program's own file and these.
QStringList entriesBeside(const BridgeProcess &bridge, QStringList entries)
{
    entries.append(QFileInfo(bridge.programFile()).fileName());
    entries.sort();
    return entries;
}

const QByteArray Mark = "ROOT-ONLY-SECRET";

// A folder as the program finds it: a configuration naming a listener of the test's own and a
// terminal linked as com1.
struct Site {
    bool prepare(BridgeProcess &bridge, const QByteArray &extra = {})
    {
        return server.listen(QHostAddress::LocalHost) && pty.open() &&
               pty.linkAs(bridge.folder(), QStringLiteral("com1")) &&
               writeAll(QDir(bridge.folder()).filePath(QStringLiteral("velkbrix.ini")),
                        "Server IP Port=" + port() + "\r\n" + extra);
    }
    QByteArray port() const { return QByteArray::number(server.serverPort()); }
    // The whole configuration the program writes at its end.
    QByteArray writtenConfig(const QByteArray &sendString = {}) const
    {
        return "CONFIGURATION\r\nComm Port=1\r\nBaud Rate=9600\r\nServer IP Address=127.0.0.1\r\n"
               "Server IP Port=" +
               port() + "\r\nAuto Connect=No\r\nSend on Connect=No\r\nSend String=" + sendString +
               "\r\n";
    }
    QTcpSocket *waitForPeer(int timeoutMs)
    {
        if (!QTest::qWaitFor([this] { return server.hasPendingConnections(); }, timeoutMs))
            return nullptr;
        return server.nextPendingConnection();
    }

    QTcpServer server;
    PseudoTerminal pty;
};

// Bytes go both ways between the terminal and the server's end of the connection.
bool forwards(Site &site, QTcpSocket *peer)
{
    // The first bytes may meet a bridge that has not yet seen its connection complete.
    if (!QTest::qWaitFor(
            [&] {
                site.pty.send("?");
                return peer->waitForReadyRead(50);
            },
            3000))
        return false;
    peer->readAll();
    site.pty.send("to server");
    if (!QTest::qWaitFor([&] { return peer->bytesAvailable() >= 9; }, 3000) ||
        peer->readAll() != "to server")
        return false;
    peer->write("to device");
    return QTest::qWaitFor([&] { return site.pty.received() == "to device"; }, 3000);
}

// How standard input, output and error are left for the program.
enum class Streams { ErrorClosed, ErrorToPipeWithoutReader, AllClosed };

// The child side of QProcess: only async-signal-safe calls.
void arrangeStreams(Streams streams)
{
    switch (streams) {
    case Streams::ErrorClosed:
        ::close(STDERR_FILENO);
        break;
    case Streams::ErrorToPipeWithoutReader: {
        int ends[2];
        if (::pipe(ends) == 0) {
            ::close(ends[0]);
            ::dup2(ends[1], STDERR_FILENO);
            ::close(ends[1]);
        }
        break;
    }
    case Streams::AllClosed:
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            ::close(fd);
        break;
    }
}

// The program started through strace, which is what QProcess knows: killed when a check
// fails, so that it is not left behind stopped.
struct ProgramUnderTracer {
    ~ProgramUnderTracer()
    {
        if (pid > 0)
            ::kill(pid, SIGKILL);
    }
    pid_t pid = 0;
};

// The process that strace started once it runs the program (before that it is strace's
// own copy): the child of `parent` that runs `binary`; 0 while there is none.
pid_t programUnder(qint64 parent, const QString &binary)
{
    const QByteArray children =
        readAll(QStringLiteral("/proc/%1/task/%1/children").arg(parent)).trimmed();
    for (const QByteArray &child : children.split(' ')) {
        const QString exe =
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(QString::fromLatin1(child)))
                .symLinkTarget();
        if (!child.isEmpty() && exe == binary)
            return pid_t(child.toLongLong());
    }
    return 0;
}

QStringList temporariesIn(const QString &folder)
{
    static const QRegularExpression form(
        QStringLiteral("^velkbrix\\.ini\\.velkbrix-new-[0-9a-f]{16}$"));
    return everyEntry(folder).filter(form);
}

const QString TemporarySuffix = QStringLiteral(".velkbrix-new-0123456789abcdef");

} // namespace

Q_DECLARE_METATYPE(Streams)

class tst_FileSafety : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void plantedLinks_data();
    void plantedLinks();
    void closedOrBrokenStandardStreams_data();
    void closedOrBrokenStandardStreams();
    void killDuringConfigWriteLeavesNoStray();
    void strayTemporaries_data();
    void strayTemporaries();
};

// Both programs keep their files and streams the same way.
void tst_FileSafety::initTestCase_data()
{
    BridgeProcess::addProgramRows();
}

void tst_FileSafety::plantedLinks_data()
{
    QTest::addColumn<QString>("linkName");
    QTest::addColumn<int>("targetMode");
    QTest::addColumn<qsizetype>("targetSize");
    // Whose the folder is, and whose the link: the runner (root) or nobody.
    QTest::addColumn<bool>("folderOfNobody");
    QTest::addColumn<bool>("linkOfNobody");
    // What velkbrix.ini holds when it is not the link (null: nothing there).
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("loggedLine");
    QTest::addColumn<QStringList>("files");

    const QByteArray unreadable = "Comm Port=40000\r\n";
    const QString notRead = QStringLiteral("velkbrix.ini not read: ");
    const QString readError = QStringLiteral("Error Reading velkbrix.ini file: ");
    const QStringList plain{QStringLiteral("Errorlog.txt"), QStringLiteral("com1"),
                            QStringLiteral("velkbrix"), QStringLiteral("velkbrix.ini")};
    const QStringList withBad = plain + QStringList{QStringLiteral("velkbrix.ini.bad")};

    QTest::newRow("velkbrix.ini, folder of nobody")
        << QStringLiteral("velkbrix.ini") << 0600 << qsizetype(100) << true << false << QByteArray()
        << notRead << plain;
    QTest::newRow("velkbrix.ini, link of nobody")
        << QStringLiteral("velkbrix.ini") << 0640 << qsizetype(100) << false << true << QByteArray()
        << notRead << plain;
    QTest::newRow("Errorlog.txt, folder of nobody")
        << QStringLiteral("Errorlog.txt") << 0640 << qsizetype(100) << true << false << unreadable
        << readError << withBad;
    QTest::newRow("Errorlog.txt of rotation size, folder of nobody")
        << QStringLiteral("Errorlog.txt") << 0600 << qsizetype(2048000) << true << false
        << unreadable << readError << withBad;
    QTest::newRow("Errorlog.txt of rotation size, link of nobody")
        << QStringLiteral("Errorlog.txt") << 0600 << qsizetype(2048000) << false << true
        << unreadable << readError << withBad;
    // The name an unreadable configuration goes aside to is taken by the link: it goes to the
    // next free one, and the link stays as it was.
    QTest::newRow("velkbrix.ini.bad, folder of nobody")
        << QStringLiteral("velkbrix.ini.bad") << 0600 << qsizetype(100) << true << false
        << unreadable << readError << withBad + QStringList{QStringLiteral("velkbrix.ini.bad (2)")};
}

// Links to a file only root may read, planted in the program's folder by someone who is not
// the runner (the folder's owner, or the link's): the program run as root never reads,
// appends to, copies or replaces that file, and still writes its own files beside the link.
void tst_FileSafety::plantedLinks()
{
    QFETCH(QString, linkName);
    QFETCH(int, targetMode);
    QFETCH(qsizetype, targetSize);
    QFETCH(bool, folderOfNobody);
    QFETCH(bool, linkOfNobody);
    QFETCH(QByteArray, config);
    QFETCH(QString, loggedLine);
    QFETCH(QStringList, files);
    if (::geteuid() != 0)
        QSKIP("needs root: the links are planted by another user in a folder of theirs");
    const passwd *other = nobody();
    if (!other)
        QSKIP("needs a user named nobody");

    QTemporaryDir rootsOwn;
    QVERIFY(rootsOwn.isValid());
    const QString target = rootsOwn.filePath(QStringLiteral("secret"));
    QByteArray secret = "Send String=" + Mark + "\r\nServer IP Port=4321\r\n";
    secret = secret.leftJustified(targetSize, 'S');
    QVERIFY(writeAll(target, secret));
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(targetMode)), 0);
    const Identity before = identityOf(target);

    BridgeProcess bridge(BridgeProcess::programUnderTest());
    const QDir folder(bridge.folder());
    const QString link = folder.filePath(linkName);
    QVERIFY(QFile::link(target, link));
    if (linkOfNobody)
        QCOMPARE(::lchown(QFile::encodeName(link).constData(), other->pw_uid, other->pw_gid), 0);
    if (!config.isNull())
        QVERIFY(writeAll(folder.filePath(QStringLiteral("velkbrix.ini")), config));
    // Without a serial device, start-up ends at the serial failure and connects nowhere.
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("no-such-device")),
                        folder.filePath(QStringLiteral("com1"))));
    if (folderOfNobody)
        QCOMPARE(
            ::chown(QFile::encodeName(folder.path()).constData(), other->pw_uid, other->pw_gid), 0);

    QVERIFY(bridge.start(BridgeProcess::environmentWithoutDisplay()));
    QTRY_VERIFY_WITH_TIMEOUT(bridge.standardError().contains("Serial Error"), 5000);
    QCOMPARE(bridge.terminate(2000), 0);

    const Identity after = identityOf(target);
    QVERIFY2(after == before,
             qPrintable(describe(before) + QStringLiteral(" became ") + describe(after)));
    QCOMPARE(filesHolding(folder, Mark), QStringList());
    files.replace(files.indexOf(QStringLiteral("velkbrix")),
                  QFileInfo(bridge.programFile()).fileName());
    files.sort();
    QCOMPARE(everyEntry(folder.path()), files);
    // The program's own files are its own: regular files in the folder, freshly written.
    const QFileInfo ini(folder.filePath(QStringLiteral("velkbrix.ini")));
    QVERIFY(!ini.isSymLink() && ini.isFile());
    QVERIFY(readAll(ini.filePath()).startsWith("CONFIGURATION\r\nComm Port=1\r\n"));
    const QFileInfo log(folder.filePath(QStringLiteral("Errorlog.txt")));
    QVERIFY(!log.isSymLink() && log.isFile());
    QVERIFY2(readAll(log.filePath()).contains(loggedLine.toUtf8()),
             qPrintable(QString::fromUtf8(readAll(log.filePath()).right(200))));
    if (linkName != QStringLiteral("velkbrix.ini") && linkName != QStringLiteral("Errorlog.txt"))
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
}

void tst_FileSafety::closedOrBrokenStandardStreams_data()
{
    QTest::addColumn<Streams>("streams");
    QTest::newRow("standard error closed") << Streams::ErrorClosed;
    QTest::newRow("standard error a pipe nobody reads") << Streams::ErrorToPipeWithoutReader;
    QTest::newRow("standard input, output and error closed") << Streams::AllClosed;
}

// The program starts, forwards and stops cleanly whatever it was given as standard streams;
// nothing meant for standard error lands in one of its files.
void tst_FileSafety::closedOrBrokenStandardStreams()
{
    QFETCH(Streams, streams);
    BridgeProcess bridge(BridgeProcess::programUnderTest());
    Site site;
    QVERIFY(site.prepare(bridge));
    bridge.setChildSetup([streams] { arrangeStreams(streams); });
    QVERIFY(bridge.start());

    QTcpSocket *peer = site.waitForPeer(3000);
    QVERIFY2(peer, "the program connected");
    QVERIFY(forwards(site, peer));
    QCOMPARE(bridge.terminate(3000), 0);

    QCOMPARE(readAll(QDir(bridge.folder()).filePath(QStringLiteral("velkbrix.ini"))),
             site.writtenConfig());
    QCOMPARE(everyEntry(bridge.folder()),
             entriesBeside(bridge, {QStringLiteral("com1"), QStringLiteral("velkbrix.ini")}));
}

// A kill while the new configuration is being flushed, before its rename over the old one, leaves
// the old file whole and the temporary beside it; the next start removes the temporary and reads
// the old values. The write is held back with strace, which changes nothing else the program does.
void tst_FileSafety::killDuringConfigWriteLeavesNoStray()
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("needs strace (scripts/install-deps installs it)");
    BridgeProcess bridge(BridgeProcess::programUnderTest());
    Site site;
    QVERIFY(site.prepare(bridge, "Send String=OLD\r\n"));
    const QString ini = QDir(bridge.folder()).filePath(QStringLiteral("velkbrix.ini"));
    const QByteArray old = readAll(ini);
    // The flush just before the rename is held back: the new file is complete by then.
    bridge.setLauncher({strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                        QStringLiteral("/dev/null"), QStringLiteral("-e"),
                        QStringLiteral("trace=fsync"), QStringLiteral("-e"),
                        QStringLiteral("inject=fsync:delay_enter=60000000")});
    QVERIFY(bridge.start());
    ProgramUnderTracer program;
    QVERIFY(QTest::qWaitFor(
        [&] {
            program.pid = programUnder(bridge.processId(), bridge.programFile());
            return program.pid > 0 || bridge.waitForExit(0) != -1;
        },
        5000));
    if (program.pid <= 0)
        QSKIP(qPrintable(QStringLiteral("strace cannot trace here: ") +
                         QString::fromLocal8Bit(bridge.standardError())));
    QTcpSocket *peer = site.waitForPeer(5000);
    QVERIFY2(peer, bridge.standardError().constData());

    QCOMPARE(::kill(program.pid, SIGTERM), 0);
    // The new file is complete, flushed, and waits for its rename.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QStringList temporaries = temporariesIn(bridge.folder());
            return temporaries.size() == 1 &&
                   readAll(QDir(bridge.folder()).filePath(temporaries.first())) ==
                       site.writtenConfig("OLD");
        },
        5000));
    QCOMPARE(::kill(program.pid, SIGKILL), 0);
    const pid_t killed = std::exchange(program.pid, 0);
    // strace sits out its delay, so it is stopped too; the program, collected then by the
    // system, holds its lock on the terminal until it is gone.
    bridge.stop(SIGKILL, 5000);
    QVERIFY(QTest::qWaitFor(
        [killed] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(killed)); }, 5000));
    QCOMPARE(temporariesIn(bridge.folder()).size(), 1);
    QCOMPARE(readAll(ini), old);

    bridge.setLauncher({});
    QVERIFY(bridge.start());
    QVERIFY2(site.waitForPeer(3000), bridge.standardError().constData());
    QCOMPARE(temporariesIn(bridge.folder()), QStringList());
    QCOMPARE(bridge.terminate(3000), 0);
    QCOMPARE(readAll(ini), site.writtenConfig("OLD"));
    QCOMPARE(everyEntry(bridge.folder()),
             entriesBeside(bridge, {QStringLiteral("com1"), QStringLiteral("velkbrix.ini")}));
}

void tst_FileSafety::strayTemporaries_data()
{
    QTest::addColumn<QString>("name");
    // "file", "link", "fifo", "two names", "locked" (a writer still holds it), "nobody's".
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    const QString ini = QStringLiteral("velkbrix.ini");
    QTest::newRow("configuration's") << ini + TemporarySuffix << "file" << true;
    QTest::newRow("log's") << QStringLiteral("Errorlog.txt") + TemporarySuffix << "file" << true;
    QTest::newRow("another file's")
        << QStringLiteral("notes.txt") + TemporarySuffix << "file" << false;
    QTest::newRow("15 digits") << ini + TemporarySuffix.chopped(1) << "file" << false;
    QTest::newRow("17 digits") << ini + TemporarySuffix + QStringLiteral("0") << "file" << false;
    QTest::newRow("capital digits")
        << ini + QStringLiteral(".velkbrix-new-0123456789ABCDEF") << "file" << false;
    QTest::newRow("older form") << ini + QStringLiteral(".1x2y3z") << "file" << false;
    QTest::newRow("with something after")
        << ini + TemporarySuffix + QStringLiteral(".txt") << "file" << false;
    QTest::newRow("link") << ini + TemporarySuffix << "link" << false;
    QTest::newRow("pipe") << ini + TemporarySuffix << "fifo" << false;
    QTest::newRow("with a second name") << ini + TemporarySuffix << "two names" << false;
    QTest::newRow("still being written") << ini + TemporarySuffix << "locked" << false;
    QTest::newRow("of another user") << ini + TemporarySuffix << "nobody's" << false;
}

// Only what is unmistakably a temporary of the program's own is removed at start.
void tst_FileSafety::strayTemporaries()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QTemporaryDir elsewhere;
    const QString path = dir.filePath(name);
    const QByteArray encoded = QFile::encodeName(path);
    const QString other = elsewhere.filePath(QStringLiteral("other"));
    QVERIFY(writeAll(other, "someone's"));
    int holder = -1;
    if (kind == u"link") {
        QVERIFY(QFile::link(other, path));
    } else if (kind == u"fifo") {
        QCOMPARE(::mkfifo(encoded.constData(), 0600), 0);
    } else if (kind == u"two names") {
        QCOMPARE(::link(QFile::encodeName(other).constData(), encoded.constData()), 0);
    } else {
        QVERIFY(writeAll(path, "half written"));
    }
    if (kind == u"locked") {
        holder = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
        QCOMPARE(::flock(holder, LOCK_EX), 0);
    }
    if (kind == u"nobody's") {
        if (::geteuid() != 0 || !nobody())
            QSKIP("needs root and a user named nobody");
        QCOMPARE(::chown(encoded.constData(), nobody()->pw_uid, nobody()->pw_gid), 0);
    }

    FileAccess::removeStrayTemporaries(
        dir.path(), {QStringLiteral("velkbrix.ini"), QStringLiteral("Errorlog.txt")});

    if (holder >= 0)
        ::close(holder);
    struct stat entry;
    QCOMPARE(::lstat(encoded.constData(), &entry) != 0, removed);
    QCOMPARE(readAll(other), QByteArray("someone's"));
}

QTEST_GUILESS_MAIN(tst_FileSafety)
#include "tst_filesafety.moc"
