/*
 * Starts the bridge program as a child process against a pseudo terminal linked into its folder
 * and a local TCP server, then checks what it writes to standard error. The helpers in the
 * anonymous namespace build the exact lines the program is expected to print from the live folder,
 * device path and port. These lines are then compared with the captured output split into lines.
 * Each test writes the configuration and links the device before starting the bridge, because the
 * program reads both at start-up. Each test ends with a terminate that must return zero.
 */
#include "BridgeProcess.h"
#include "PseudoTerminal.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace
{

// Configuration with CRLF line endings that sets the server port and turns on automatic
// connection.
QByteArray config(quint16 port)
{
    return "Server IP Port=" + QByteArray::number(port) + "\r\nAuto Connect=Yes\r\n";
}

// The two-argument arg fills every %1 with the folder and %2 with the device path in one pass; the
// second arg then fills %3 with the port.
QByteArray startLine(const BridgeProcess &bridge, const PseudoTerminal &pty, quint16 port)
{
    return QStringLiteral("velkbrix Version 2.10 - 04/07/22, folder %1/, serial port Com 1 = "
                          "%1/com1 -> %2 at 9600 baud, server 127.0.0.1 port %3, Auto "
                          "Reconnect on")
        .arg(bridge.folder(), pty.slavePath())
        .arg(port)
        .toLocal8Bit();
}

// The format takes one %u; for example "port %u" with 4711 gives "port 4711".
QByteArray serverLine(const char *format, quint16 port)
{
    return QString::asprintf(format, port).toLatin1();
}

QByteArray deviceLine(const PseudoTerminal &pty, const char *what)
{
    return "Serial device Com 1 (" + pty.slavePath().toLocal8Bit() + ") " + what;
}

// Without a display the line ends with what to change in the folder instead.
QByteArray serialErrorLine(const BridgeProcess &bridge, const QString &reason)
{
    const QByteArray folder = QFile::encodeName(bridge.folder());
    return "Serial Error: Error opening Serial Port.  Com 1 may not exist or is already in use. / "
           "Please verify this port is available and restart the Server Module / or select "
           "another port from the setup screen. (" +
           reason.toLocal8Bit() + ") Without a setup screen: point the link " + folder +
           "/com1 at the serial device (it is opened within a second), or stop the program, set "
           "Comm Port in " +
           folder + "/velkbrix.ini and start it again.\n";
}

// A trailing newline would leave an empty last element, which is dropped. So "a\nb\n" gives two
// lines and an empty output gives an empty list.
QByteArrayList lines(const QByteArray &text)
{
    QByteArrayList result = text.split('\n');
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

// Keeps the event loop running while it polls, and returns null if no client arrives within the
// timeout. The returned socket is a child of the server, so callers never delete it.
QTcpSocket *waitForPeer(QTcpServer &server, int timeoutMs)
{
    if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, timeoutMs))
        return nullptr;
    return server.nextPendingConnection();
}

} // namespace

class tst_HeadlessReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void onlyOwnLinesWithoutDisplay_data();
    void onlyOwnLinesWithoutDisplay();
    void eachChangeIsOneLine();
    void deniedDeviceNamesReasonAndGroup();
    void heldDeviceNamesReasonOnly();
};

// However the display is missing, standard error holds the start-up line and the
// connection, and none of the platform's remarks on the way to the offscreen fallback.
// Every case runs against both programs, so the service cannot drift from the desktop.
void tst_HeadlessReport::initTestCase_data()
{
    BridgeProcess::addProgramRows();
}

void tst_HeadlessReport::onlyOwnLinesWithoutDisplay_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    // An empty variable name means nothing is inserted, so this row runs with the display
    // variables removed.
    QTest::newRow("none") << ""
                          << "";
    QTest::newRow("unreachable X display") << "DISPLAY" << BridgeProcess::unreachableXDisplay();
    QTest::newRow("unreachable Wayland display") << "WAYLAND_DISPLAY"
                                                 << "velkbrix-test-nothing";
}

void tst_HeadlessReport::onlyOwnLinesWithoutDisplay()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QProcessEnvironment environment = BridgeProcess::environmentWithoutDisplay();
    // Removed in every row, on top of the display variables, so no row can fall back on a runtime
    // directory.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!variable.isEmpty())
        environment.insert(variable, value);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    BridgeProcess bridge(BridgeProcess::programUnderTest());
    PseudoTerminal pty;
    bridge.writeConfig(config(server.serverPort()));
    QVERIFY(pty.open() && pty.linkAs(bridge.folder(), QStringLiteral("com1")));
    QVERIFY(bridge.start(environment));

    // Standard error is checked only after the TCP connection exists, because the connected line
    // follows it.
    QVERIFY(waitForPeer(server, 5000));
    const QByteArray connected =
        serverLine("Connected to server 127.0.0.1 port %u", server.serverPort());
    QTRY_VERIFY(bridge.standardError().contains(connected));
    QCOMPARE(bridge.terminate(), 0);
    // An exact comparison of the whole output after exit: any extra line, such as a platform
    // warning, makes the lists differ.
    QCOMPARE(lines(bridge.standardError()),
             QByteArrayList({startLine(bridge, pty, server.serverPort()), connected}));
}

// The server closes, the bridge connects again; the device goes away and comes back.
void tst_HeadlessReport::eachChangeIsOneLine()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    BridgeProcess bridge(BridgeProcess::programUnderTest());
    auto pty = std::make_unique<PseudoTerminal>();
    bridge.writeConfig(config(port));
    QVERIFY(pty->open() && pty->linkAs(bridge.folder(), QStringLiteral("com1")));
    const QByteArray start = startLine(bridge, *pty, port);
    const QByteArray gone = deviceLine(*pty, "is gone; it is opened again when it returns");
    const QByteArray connected = serverLine("Connected to server 127.0.0.1 port %u", port);
    const QByteArray lost = serverLine("Connection to server 127.0.0.1 port %u lost", port);
    // The expected list only grows; each step appends the lines one change should add and compares
    // the full output again.
    QByteArrayList expected{start, connected};
    QVERIFY(bridge.start());

    QTcpSocket *peer = waitForPeer(server, 5000);
    QVERIFY(peer);
    QTRY_COMPARE(lines(bridge.standardError()), expected);
    // Closing the accepted socket must produce exactly one lost line and one connected line, and a
    // fresh connection must arrive.
    peer->close();
    expected << lost << connected;
    QVERIFY(waitForPeer(server, 5000));
    QTRY_COMPARE(lines(bridge.standardError()), expected);

    // Destroying the pseudo terminal removes the device behind the com1 link.
    pty.reset();
    expected << gone;
    QTRY_COMPARE(lines(bridge.standardError()), expected);
    PseudoTerminal replacement;
    // The replacement is linked under the same name, so the bridge reopens it without any
    // configuration change.
    QVERIFY(replacement.open() && replacement.linkAs(bridge.folder(), QStringLiteral("com1")));
    expected << deviceLine(replacement, "is back");
    QTRY_COMPARE_WITH_TIMEOUT(lines(bridge.standardError()), expected, 5000);

    QCOMPARE(bridge.terminate(), 0);
    // Compared again after exit so that shutdown adds no line of its own.
    QCOMPARE(lines(bridge.standardError()), expected);
}

// The box keeps its words; its line on standard error adds the device, the system's reason
// and what to do about it. Root may open anything, so as root the program runs as nobody.
void tst_HeadlessReport::deniedDeviceNamesReasonAndGroup()
{
    BridgeProcess bridge(BridgeProcess::programUnderTest());
    // No server listens here; only the serial error lines are examined.
    bridge.writeConfig(config(1));
    const QString device = QDir(bridge.folder()).filePath(QStringLiteral("device"));
    QVERIFY(QFile(device).open(QIODevice::WriteOnly));
    // With no permission bits at all, the mode in the expected message reads "----------".
    QVERIFY(QFile::setPermissions(device, {}));
    QVERIFY(QFile::link(device, QDir(bridge.folder()).filePath(QStringLiteral("com1"))));
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("running as root and setpriv (util-linux) is missing");
        bridge.setLauncher({setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
        // Other users may read and enter the folder but not write it; hence the explicit folder
        // argument below.
        QVERIFY(QFile::setPermissions(bridge.folder(), QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ExeOwner | QFile::ReadOther |
                                                           QFile::ExeOther));
    }
    // The user number expected in the message is that of the account the program actually runs as.
    const uint uid = ::geteuid() == 0 ? 65534 : ::geteuid();
    // Given by name: a folder that nobody may write would otherwise be left for one in HOME.
    QVERIFY(bridge.start({QStringLiteral("--folder"), bridge.folder()}));

    // The device's owner and the user's names differ from machine to machine; the mode, the
    // user's number and the fix do not.
    const QByteArray denied =
        (device + QStringLiteral(": Permission denied (---------- ")).toLocal8Bit();
    const QByteArray user = QStringLiteral(", uid %1, groups ").arg(uid).toLatin1();
    const QByteArray fix = "a udev rule that gives the device to the group dialout with mode 0660";
    // The first check waits for the line to appear. The others then run once, and on failure the
    // captured output is printed.
    QTRY_VERIFY2(bridge.standardError().contains(denied), bridge.standardError().constData());
    QVERIFY2(bridge.standardError().contains(user), bridge.standardError().constData());
    QVERIFY2(bridge.standardError().contains(fix), bridge.standardError().constData());
    QCOMPARE(bridge.terminate(), 0);
}

// A device another program holds is no matter of group: the reason alone is given.
void tst_HeadlessReport::heldDeviceNamesReasonOnly()
{
    BridgeProcess bridge(BridgeProcess::programUnderTest());
    bridge.writeConfig(config(1));
    PseudoTerminal pty;
    QVERIFY(pty.open() && pty.linkAs(bridge.folder(), QStringLiteral("com1")));
    QFile holder;
    // The slave is opened with a raw descriptor and handed to a QFile that closes it when the
    // holder is destroyed, which releases the lock.
    QVERIFY(holder.open(
        ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC),
        QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    // A non-blocking exclusive lock taken here makes the device count as held when the bridge
    // tries to open it.
    QVERIFY(::flock(holder.handle(), LOCK_EX | LOCK_NB) == 0);
    QVERIFY(bridge.start());

    const QByteArray expected = serialErrorLine(
        bridge, pty.slavePath() + QStringLiteral(" is in use: another program holds a lock on it"));
    QTRY_VERIFY2(bridge.standardError().contains(expected), bridge.standardError().constData());
    QCOMPARE(bridge.terminate(), 0);
}

// Runs the tests with a core application, so the test process itself needs no display.
QTEST_GUILESS_MAIN(tst_HeadlessReport)
#include "tst_headlessreport.moc"
