/*
 * Tests how the bridge guards a serial device against other programs: it checks lock files in a
 * shared lock folder and an exclusive flock on the device itself. Helpers write lock files in the
 * forms other programs use, produce the id of a process that no longer runs, take a flock the way
 * another program would, and snapshot terminal settings so a test can prove they were left alone.
 * Every test works against a temporary lock folder exported in initTestCase, and cleanup empties
 * that folder between rows. A long-running sleep process stands in as a live holder whose pid the
 * lock files name.
 */
#include "BridgeFixture.h"
#include "BridgeProcess.h"
#include "DeviceOpenWatch.h"
#include "FileBytes.h"
#include "PseudoTerminal.h"
#include "controls/DeviceLock.h"
#include "controls/Failure.h"
#include "controls/LockFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace
{

// The lock file forms other programs write, for the process pid; any other text is taken
// as the contents themselves.
QByteArray lockContents(const QString &form, qint64 pid)
{
    // For pid 4242, "ten digits" gives "      4242\n": the pid right-aligned in ten columns and
    // followed by a newline.
    if (form == u"ten digits")
        return QString::asprintf("%10lld\n", pid).toLatin1();
    if (form == u"one line")
        return QString::asprintf("%lld minicom operator\n", pid).toLatin1();
    if (form == u"three lines")
        return QString::asprintf("%lld\nminicom\nlocalhost\n", pid).toLatin1();
    // The raw four bytes of the pid in host byte order, with no newline, so the file length alone
    // cannot tell it from short text.
    if (form == u"binary") {
        const qint32 binary = qint32(pid);
        return QByteArray(reinterpret_cast<const char *>(&binary), sizeof binary);
    }
    // A form that is not one of the names above is written verbatim, so a data row can supply
    // arbitrary contents such as "locked\n".
    return form.toLatin1();
}

// The child exits at once and is reaped by waitpid, so the returned pid names no running process
// and no zombie that could still answer as alive.
pid_t deadProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Another program's exclusive flock on the device, held while this lives.
class Flock
{
public:
    // If the open fails, m_fd stays negative, and both take and the destructor check for that.
    explicit Flock(const QString &device)
        : m_fd(::open(QFile::encodeName(device).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK))
    {
    }
    ~Flock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Not copyable, so the descriptor is closed exactly once.
    Flock(const Flock &) = delete;
    Flock &operator=(const Flock &) = delete;

    // LOCK_NB makes take return false at once when someone else holds the flock, instead of
    // blocking the test.
    bool take() { return m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0; }

private:
    int m_fd;
};

// Flock locks belong to an open file description, so this fails even while this same process holds
// the device through another descriptor; the temporary releases the lock at once.
bool canFlock(const QString &device)
{
    return Flock(device).take();
}

// Equality covers the four flag words, every control character and both speeds; no other termios
// field is compared.
struct LineState {
    termios settings{};
    bool operator==(const LineState &other) const
    {
        return settings.c_iflag == other.settings.c_iflag &&
               settings.c_oflag == other.settings.c_oflag &&
               settings.c_cflag == other.settings.c_cflag &&
               settings.c_lflag == other.settings.c_lflag &&
               std::equal(std::begin(settings.c_cc), std::end(settings.c_cc),
                          std::begin(other.settings.c_cc)) &&
               cfgetispeed(&settings) == cfgetispeed(&other.settings) &&
               cfgetospeed(&settings) == cfgetospeed(&other.settings);
    }
};

// If the open fails, tcgetattr fails too and the settings stay zero-initialized.
LineState lineStateOf(const QString &device)
{
    LineState state;
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ::tcgetattr(fd, &state.settings);
    ::close(fd);
    return state;
}

} // namespace

class tst_DeviceLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void holderIsReadFromEachForm_data();
    void holderIsReadFromEachForm();
    void heldDeviceIsLeftAlone_data();
    void heldDeviceIsLeftAlone();
    void staleLockIsReplaced_data();
    void staleLockIsReplaced();
    void openDeviceIsHeldTheSameWay();
    void lockFileGoesWhenTheProgramEnds();
    void serialLibraryLockIsTakenOver();
    void missingLockFolderStillOpens();

private:
    // Where the lock files of a device go, named as the programs sharing a lock folder
    // name them.
    QString lockPathOf(const QString &device) const
    {
        // Drops the first five characters ("/dev/") and turns any further slashes into
        // underscores, so /dev/pts/3 becomes LCK..pts_3.
        return m_lockFolder.filePath(QStringLiteral("LCK..") +
                                     device.mid(5).replace(QLatin1Char('/'), QLatin1Char('_')));
    }

    // Lives for the whole run; cleanup removes its files after each row, not the folder itself.
    QTemporaryDir m_lockFolder;
    // A live process whose pid the lock files name as holder; it is killed in cleanupTestCase.
    QProcess m_holder;
};

// The machine's lock folder is never touched: every lock here lives in a folder of the test.
void tst_DeviceLock::initTestCase()
{
    QVERIFY(m_lockFolder.isValid());
    // Cleanup sets this again after every test, because missingLockFolderStillOpens points it at a
    // folder that does not exist.
    qputenv("VELKBRIX_LOCK_DIR", QFile::encodeName(m_lockFolder.path()));
    m_holder.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    QVERIFY(m_holder.waitForStarted());
}

void tst_DeviceLock::cleanupTestCase()
{
    m_holder.kill();
    m_holder.waitForFinished();
}

void tst_DeviceLock::cleanup()
{
    qputenv("VELKBRIX_LOCK_DIR", QFile::encodeName(m_lockFolder.path()));
    QDir folder(m_lockFolder.path());
    // System and Hidden are included so no leftover of any kind, dot files included, carries into
    // the next row.
    for (const QString &name : folder.entryList(QDir::Files | QDir::System | QDir::Hidden))
        folder.remove(name);
}

void tst_DeviceLock::holderIsReadFromEachForm_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("holder");
    QTest::newRow("ten digits") << lockContents("ten digits", 4242) << 4242;
    QTest::newRow("one line") << lockContents("one line", 4242) << 4242;
    // Leading padding and trailing words both have to be skipped to reach the pid.
    QTest::newRow("one line after ten digits")
        << QByteArray("      4242 minicom operator\n") << 4242;
    QTest::newRow("three lines") << lockContents("three lines", 4242) << 4242;
    QTest::newRow("binary") << lockContents("binary", 4242) << 4242;
    // Four bytes, the same length as the binary form, yet read as the text "424".
    QTest::newRow("four bytes of text are text") << QByteArray("424\n") << 424;
    QTest::newRow("no newline") << QByteArray("4242") << 4242;
    // This row and all the rows below carry no usable positive pid, so no holder is reported and
    // the result is 0.
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("blank") << QByteArray("          \n") << 0;
    QTest::newRow("zero") << QByteArray("         0\n") << 0;
    QTest::newRow("negative") << QByteArray("     -4242\n") << 0;
    QTest::newRow("word first") << QByteArray("pid 4242\n") << 0;
    QTest::newRow("digits run into letters") << QByteArray("4242abc\n") << 0;
    // Too large for any process id, so it is rejected rather than truncated.
    QTest::newRow("beyond any process id") << QByteArray("99999999999\n") << 0;
}

void tst_DeviceLock::holderIsReadFromEachForm()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, holder);
    QCOMPARE(LockFile::holderOf(contents), pid_t(holder));
}

void tst_DeviceLock::heldDeviceIsLeftAlone_data()
{
    QTest::addColumn<QString>("lockForm");
    QTest::addColumn<bool>("flocked");
    QTest::addColumn<int>("deviceOpens");
    // The deviceOpens column shows that a lock file alone keeps the device unopened, while a flock
    // can only be found by opening the device once.
    QTest::newRow("ten-digit lock") << "ten digits" << false << 0;
    QTest::newRow("one-line lock") << "one line" << false << 0;
    QTest::newRow("three-line lock") << "three lines" << false << 0;
    QTest::newRow("binary lock") << "binary" << false << 0;
    // Contents that name no process still count as a live lock and are not treated as stale.
    QTest::newRow("lock naming no process") << "locked\n" << false << 0;
    QTest::newRow("flock on the device") << QString() << true << 1;
}

// Another program holds the device: the bridge says so, and neither the device's settings
// nor the other program's lock file change. A lock file alone keeps the device unopened.
void tst_DeviceLock::heldDeviceIsLeftAlone()
{
    QFETCH(QString, lockForm);
    QFETCH(bool, flocked);
    QFETCH(int, deviceOpens);

    BridgeFixture f;
    const QString device = f.pty.slavePath();
    const QString lockPath = lockPathOf(device);
    // The lock is backdated an hour so that any rewrite by the bridge would show up in the
    // modification time.
    if (!lockForm.isEmpty()) {
        QVERIFY(writeAll(lockPath, lockContents(lockForm, m_holder.processId())));
        QFile lock(lockPath);
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    }
    // The descriptor is opened in every row, but the flock is taken only in the flocked row.
    Flock otherProgram(device);
    if (flocked)
        QVERIFY(otherProgram.take());
    // The snapshots are taken before the bridge loads, so the comparisons below detect any change
    // it makes.
    const QByteArray lockBytes = readAll(lockPath);
    const QDateTime lockTime = QFileInfo(lockPath).lastModified();
    const LineState lineState = lineStateOf(device);

    // The watch exists before load so that it counts every open of the device.
    DeviceOpenWatch watch({device});
    Bridge &b = f.load();
    QCOMPARE(watch.takeOpenCount(), deviceOpens);

    QVERIFY(!b.MSComm1.portOpen());
    QCOMPARE(f.boxes.size(), 1);
    QCOMPARE(f.boxes.first().title, QStringLiteral("Serial Error"));
    QVERIFY(lineStateOf(device) == lineState);
    // Where only a flock held the device, no lock file may appear.
    QCOMPARE(QFile::exists(lockPath), !lockForm.isEmpty());
    QCOMPARE(readAll(lockPath), lockBytes);
    QCOMPARE(QFileInfo(lockPath).lastModified(), lockTime);
}

void tst_DeviceLock::staleLockIsReplaced_data()
{
    QTest::addColumn<QString>("lockForm");
    QTest::newRow("ten-digit lock") << "ten digits";
    QTest::newRow("one-line lock") << "one line";
    QTest::newRow("three-line lock") << "three lines";
    QTest::newRow("binary lock") << "binary";
}

void tst_DeviceLock::staleLockIsReplaced()
{
    QFETCH(QString, lockForm);
    BridgeFixture f;
    const QString lockPath = lockPathOf(f.pty.slavePath());
    QVERIFY(writeAll(lockPath, lockContents(lockForm, deadProcessId())));

    Bridge &b = f.load();
    QVERIFY(b.MSComm1.portOpen());
    QVERIFY(f.boxes.isEmpty());
    // The stale contents are replaced by the ten-digit form naming this test process, because the
    // bridge runs inside it.
    QCOMPARE(readAll(lockPath), lockContents("ten digits", ::getpid()));
}

// An open device is held as the bridge expects others to hold theirs: a lock file that any
// user can read, in the ten-digit form, and a flock; both go when the port closes.
void tst_DeviceLock::openDeviceIsHeldTheSameWay()
{
    BridgeFixture f;
    const QString device = f.pty.slavePath();
    const QString lockPath = lockPathOf(device);
    Bridge &b = f.load();
    QVERIFY(b.MSComm1.portOpen());
    QCOMPARE(readAll(lockPath), lockContents("ten digits", ::getpid()));
    // ReadOther lets other users' programs read who holds the device.
    QVERIFY(QFileInfo(lockPath).permissions() & QFileDevice::ReadOther);
    // Exactly one file is in the folder, so no temporary file or second lock is left behind.
    QCOMPARE(QDir(m_lockFolder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(lockPath).fileName()});
    QVERIFY(!canFlock(device));

    // A second control using the same port folder must refuse with a Failure while the first holds
    // the device.
    SerialPortControl secondBridge;
    secondBridge.setPortDirectory(f.folder());
    QVERIFY_THROWS_EXCEPTION(Failure, secondBridge.setPortOpen(true));

    b.MSComm1.setPortOpen(false);
    QVERIFY(!QFile::exists(lockPath));
    QVERIFY(canFlock(device));
}

void tst_DeviceLock::lockFileGoesWhenTheProgramEnds()
{
    // A port that was just released has nothing listening, so the bridge keeps running with the
    // serial port open while it fails to connect.
    QTcpServer closedServer;
    QVERIFY(closedServer.listen(QHostAddress::LocalHost));
    const quint16 unusedPort = closedServer.serverPort();
    closedServer.close();
    BridgeProcess bridge;
    bridge.writeConfig("Server IP Port=" + QByteArray::number(unusedPort) + "\r\n");
    PseudoTerminal pty;
    QVERIFY(pty.open());
    QVERIFY(pty.linkAs(bridge.folder(), QStringLiteral("com1")));
    const QString lockPath = lockPathOf(pty.slavePath());

    QVERIFY(bridge.start());
    QTRY_COMPARE(readAll(lockPath), lockContents("ten digits", bridge.processId()));
    QCOMPARE(bridge.terminate(2000), 0);
    QVERIFY(!QFile::exists(lockPath));
}

// The serial library writes a lock file of its own form while opening; where its folder is
// ours, the name is the same, and the bridge's form takes its place.
void tst_DeviceLock::serialLibraryLockIsTakenOver()
{
    PseudoTerminal pty;
    QVERIFY(pty.open());
    const QString lockPath = lockPathOf(pty.slavePath());
    DeviceLock lock;
    lock.claim(pty.slavePath());
    // QLockFile writes its own lock file at the same name between claim and announce; tryLock(0)
    // does not wait.
    QLockFile libraryLock(lockPath);
    QVERIFY(libraryLock.tryLock(0));

    // announce overwrites the library's contents with the bridge's ten-digit form.
    lock.announce();
    QCOMPARE(readAll(lockPath), lockContents("ten digits", ::getpid()));
    libraryLock.unlock();
    lock.release();
    // After both locks are released, the folder holds nothing.
    QVERIFY(QDir(m_lockFolder.path()).isEmpty(QDir::Files | QDir::Hidden));
}

// A lock folder that cannot be written is no reason to refuse the device: the flock holds it.
void tst_DeviceLock::missingLockFolderStillOpens()
{
    // Names a folder that does not exist; cleanup restores the variable for later tests.
    qputenv("VELKBRIX_LOCK_DIR", QFile::encodeName(m_lockFolder.filePath("missing")));
    BridgeFixture f;
    Bridge &b = f.load();
    QVERIFY(b.MSComm1.portOpen());
    QVERIFY(f.boxes.isEmpty());
    // The device is still held by flock, even without a lock file.
    QVERIFY(!canFlock(f.pty.slavePath()));
}

QTEST_GUILESS_MAIN(tst_DeviceLock)
#include "tst_devicelock.moc"
