#include "BridgeProcess.h"
#include "PseudoTerminal.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// What keeps the device from being opened at start-up, until the test lifts it.
enum class Obstacle { Missing, HeldByAnother, NotAllowed };

QByteArray config(quint16 port)
{
    return "Server IP Port=" + QByteArray::number(port) + "\r\nAuto Connect=Yes\r\n";
}

QTcpSocket *waitForPeer(QTcpServer &server, int timeoutMs)
{
    if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, timeoutMs))
        return nullptr;
    return server.nextPendingConnection();
}

// The device in its way, and the lifting of it. com1 leads through a link of the folder's
// own, "device", so that a missing device can appear without the program's link changing.
class Device
{
public:
    Device(const QString &folder, Obstacle obstacle)
        : m_device(QDir(folder).filePath(QStringLiteral("device"))), m_obstacle(obstacle)
    {
    }

    bool prepare(BridgeProcess &bridge)
    {
        if (!m_pty.open() || !QFile::link(m_device, bridge.folder() + QStringLiteral("/com1")))
            return false;
        switch (m_obstacle) {
        case Obstacle::Missing:
            return true;
        case Obstacle::HeldByAnother:
            return link() && holdWithFlock();
        case Obstacle::NotAllowed:
            return link() && forbid(bridge);
        }
        return false;
    }

    bool lift()
    {
        switch (m_obstacle) {
        case Obstacle::Missing:
            return link();
        case Obstacle::HeldByAnother:
            return ::flock(m_holder, LOCK_UN) == 0;
        case Obstacle::NotAllowed:
            return ::chmod(QFile::encodeName(m_pty.slavePath()).constData(), 0666) == 0;
        }
        return false;
    }

    ~Device()
    {
        if (m_holder >= 0)
            ::close(m_holder);
    }

    PseudoTerminal &pty() { return m_pty; }

private:
    bool link() { return QFile::link(m_pty.slavePath(), m_device); }

    bool holdWithFlock()
    {
        m_holder = ::open(QFile::encodeName(m_pty.slavePath()).constData(),
                          O_RDONLY | O_NOCTTY | O_CLOEXEC);
        return m_holder >= 0 && ::flock(m_holder, LOCK_EX | LOCK_NB) == 0;
    }

    // Root may open anything, so as root the program runs as nobody, in a folder it may enter.
    bool forbid(BridgeProcess &bridge)
    {
        if (::chmod(QFile::encodeName(m_pty.slavePath()).constData(), 0) != 0)
            return false;
        if (::geteuid() != 0)
            return true;
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            return false;
        bridge.setLauncher({setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
        return ::chmod(QFile::encodeName(bridge.folder()).constData(), 0777) == 0;
    }

    PseudoTerminal m_pty;
    QString m_device;
    Obstacle m_obstacle;
    int m_holder = -1;
};

} // namespace

Q_DECLARE_METATYPE(Obstacle)

// A serial device that cannot be opened at start-up, through either program: it is opened
// once it can be, without a restart, with one report of the failure and one of the opening.
class tst_LatePort : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void initTestCase();
    void openedOnceItCanBe_data();
    void openedOnceItCanBe();

private:
    QTemporaryDir m_lockFolder;
};

void tst_LatePort::initTestCase_data()
{
    BridgeProcess::addProgramRows();
}

void tst_LatePort::initTestCase()
{
    QVERIFY(m_lockFolder.isValid());
    // Open to every user, as /run/lock is, for the program run as nobody.
    QCOMPARE(::chmod(QFile::encodeName(m_lockFolder.path()).constData(), 01777), 0);
    qputenv("VELKBRIX_LOCK_DIR", QFile::encodeName(m_lockFolder.path()));
}

void tst_LatePort::openedOnceItCanBe_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::newRow("missing, then appearing") << Obstacle::Missing;
    QTest::newRow("held by another program, then released") << Obstacle::HeldByAnother;
    QTest::newRow("not allowed, then allowed") << Obstacle::NotAllowed;
}

void tst_LatePort::openedOnceItCanBe()
{
    QFETCH(Obstacle, obstacle);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    BridgeProcess bridge(BridgeProcess::programUnderTest());
    bridge.writeConfig(config(server.serverPort()));
    Device device(bridge.folder(), obstacle);
    QVERIFY(device.prepare(bridge));
    QVERIFY(bridge.start({QStringLiteral("--folder"), bridge.folder()}));

    QTRY_VERIFY2(bridge.standardError().contains("Serial Error: "),
                 bridge.standardError().constData());
    QTcpSocket *peer = waitForPeer(server, 5000);
    QVERIFY(peer);
    QVERIFY(device.lift());
    const QByteArray opened =
        "Serial device Com 1 (" + QFile::encodeName(device.pty().slavePath()) + ") is open\n";
    QTRY_VERIFY2_WITH_TIMEOUT(bridge.standardError().contains(opened),
                              bridge.standardError().constData(), 5000);
    QCOMPARE(bridge.standardError().count("Serial Error: "), 1);

    device.pty().send("to the server");
    QTRY_COMPARE(peer->bytesAvailable(), qint64(13));
    QCOMPARE(peer->readAll(), QByteArray("to the server"));
    peer->write("to the device");
    QTRY_COMPARE(device.pty().received(), QByteArray("to the device"));
    QCOMPARE(bridge.terminate(), 0);
}

QTEST_GUILESS_MAIN(tst_LatePort)
#include "tst_lateport.moc"
