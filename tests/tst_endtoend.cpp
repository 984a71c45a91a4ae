#include "BridgeProcess.h"
#include "PrivateNetwork.h"
#include "PseudoTerminal.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace
{

QByteArray config(quint16 port, bool autoConnect, const QByteArray &sendString = {})
{
    return "CONFIGURATION\r\nComm Port=1\r\nBaud Rate=9600\r\nServer IP Address=127.0.0.1\r\n"
           "Server IP Port=" +
           QByteArray::number(port) + "\r\nAuto Connect=" + (autoConnect ? "Yes" : "No") +
           "\r\nSend on Connect=No\r\nSend String=" + sendString + "\r\n";
}

QByteArray everyByteValue()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

QTcpSocket *waitForPeer(QTcpServer &server, int timeoutMs)
{
    if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, timeoutMs))
        return nullptr;
    return server.nextPendingConnection();
}

// The configuration, and a fresh terminal linked as the bridge's port 1.
bool prepare(BridgeProcess &bridge, PseudoTerminal &pty, const QByteArray &configuration)
{
    bridge.writeConfig(configuration);
    return pty.open() && pty.linkAs(bridge.folder(), QStringLiteral("com1"));
}

// Bytes whose order shows: a shifted, dropped or repeated stretch cannot match by chance.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

// Whether the kernel still holds a TCP connection on this local port (IPv4, this network
// namespace); one that a reset has ended is gone from the table.
bool connectionStands(quint16 localPort)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return true;
    const QByteArray needle =
        ':' + QByteArray::number(localPort, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 1 && fields.at(1).endsWith(needle))
            return true;
    }
    return false;
}

quint16 unusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

class tst_EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void defaultsCarryEveryByteAndWriteConfigOnTerminate();
    void sendTextArrivesAndLostServerIsRegained();
    void withoutAutoConnectLostServerStaysLost();
    void serverRefusingAtStartupIsReachedLater();
    void vanishedSerialDeviceIsUsedAgainWhenBack();
    void bytesOfAClosedServerAllReachTheDevice();
    void headlessSerialFailureGoesToStandardError();
    void withoutDisplayRunsOffscreen_data();
    void withoutDisplayRunsOffscreen();
};

// No configuration file: port 1, 127.0.0.1:1260, and the defaults are written at the end. The
// fixed port is sure to be free only in a network namespace of the test's own.
// Every case runs against both programs, so the service cannot drift from the desktop.
void tst_EndToEnd::initTestCase_data()
{
    BridgeProcess::addProgramRows();
}

void tst_EndToEnd::defaultsCarryEveryByteAndWriteConfigOnTerminate()
{
    REQUIRE_PRIVATE_NETWORK();
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 1260));
    BridgeProcess bridge(BridgeProcess::programUnderTest());
    PseudoTerminal pty;
    QVERIFY(pty.open());
    QVERIFY(pty.linkAs(bridge.folder(), QStringLiteral("com1")));
    QVERIFY(bridge.start());

    QTcpSocket *peer = waitForPeer(server, 2000);
    QVERIFY(peer);
    const QByteArray bytes = everyByteValue();
    // The first bytes may meet a bridge that has not yet seen its connection complete.
    QVERIFY(QTest::qWaitFor(
        [&] {
            pty.send("?");
            return peer->waitForReadyRead(50);
        },
        3000));
    peer->readAll();
    pty.send(bytes);
    QTRY_COMPARE(peer->bytesAvailable(), qint64(bytes.size()));
    QCOMPARE(peer->readAll(), bytes);
    peer->write(bytes);
    QTRY_COMPARE(pty.received(), bytes);

    QCOMPARE(bridge.terminate(2000), 0);
    QCOMPARE(bridge.readConfig(), config(1260, false));
}

void tst_EndToEnd::sendTextArrivesAndLostServerIsRegained()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    BridgeProcess bridge(BridgeProcess::programUnderTest());
    PseudoTerminal pty;
    QVERIFY(prepare(bridge, pty, config(port, true, "HELLO^M^J")));
    QElapsedTimer sinceStart;
    sinceStart.start();
    QVERIFY(bridge.start());

    QTcpSocket *peer = waitForPeer(server, 2000);
    QVERIFY(peer);
    QTRY_COMPARE_WITH_TIMEOUT(peer->bytesAvailable(), qint64(7), 3000);
    QCOMPARE(peer->readAll(), QByteArray("HELLO\r\n"));
    QVERIFY2(sinceStart.elapsed() < 2500, "the text comes with the first poll tick");

    server.close();
    peer->close();
    QVERIFY(server.listen(QHostAddress::LocalHost, port));
    QElapsedTimer sinceBack;
    sinceBack.start();
    QVERIFY(waitForPeer(server, 3000));
    QVERIFY2(sinceBack.elapsed() < 2500, "reconnected within about two seconds");

    QCOMPARE(bridge.terminate(2000), 0);
    QCOMPARE(bridge.readConfig(), config(port, true, "HELLO^M^J"));
}

void tst_EndToEnd::withoutAutoConnectLostServerStaysLost()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    BridgeProcess bridge(BridgeProcess::programUnderTest());
    PseudoTerminal pty;
    QVERIFY(prepare(bridge, pty, config(server.serverPort(), false)));
    QVERIFY(bridge.start());

    QTcpSocket *peer = waitForPeer(server, 2000);
    QVERIFY(peer);
    peer->close();
    // Several poll ticks go by without a new attempt.
    QVERIFY(!waitForPeer(server, 2500));
    QCOMPARE(bridge.terminate(2000), 0);
}

void tst_EndToEnd::serverRefusingAtStartupIsReachedLater()
{
    const quint16 port = unusedPort();
    BridgeProcess bridge(BridgeProcess::programUnderTest());
    PseudoTerminal pty;
    QVERIFY(prepare(bridge, pty, config(port, true)));
    QVERIFY(bridge.start());
    // More than the terminal buffers: once it is all taken, the bridge has opened the port
    // and has gone on to its first connection attempt.
    pty.send(QByteArray(256 * 1024, 'x'));
    QTRY_COMPARE_WITH_TIMEOUT(pty.pendingToSend(), qint64(0), 5000);

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, port));
    QVERIFY(waitForPeer(server, 3000));
    QVERIFY(!bridge.standardError().contains("Unable to connect"));
    QCOMPARE(bridge.terminate(2000), 0);
}

// The device goes away under the running bridge and comes back at the same link.
void tst_EndToEnd::vanishedSerialDeviceIsUsedAgainWhenBack()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    BridgeProcess bridge(BridgeProcess::programUnderTest());
    auto pty = std::make_unique<PseudoTerminal>();
    QVERIFY(prepare(bridge, *pty, config(server.serverPort(), true)));
    QVERIFY(bridge.start());
    QTcpSocket *peer = waitForPeer(server, 2000);
    QVERIFY(peer);

    pty.reset();
    peer->write("dropped while the device is away");
    PseudoTerminal replacement;
    QVERIFY(replacement.open());
    QVERIFY(replacement.linkAs(bridge.folder(), QStringLiteral("com1")));

    QVERIFY(QTest::qWaitFor(
        [&] {
            peer->write("!");
            return replacement.received().contains('!');
        },
        5000));
    replacement.takeReceived();
    peer->write("to the device");
    QTRY_VERIFY(replacement.received().endsWith("to the device"));
    replacement.send("from the device");
    QTRY_VERIFY(peer->bytesAvailable() >= 15);
    QVERIFY(peer->readAll().endsWith("from the device"));
    QCOMPARE(bridge.terminate(2000), 0);
}

// The server sends far more than the line has taken and closes while the device reads
// nothing; the Switcher goes on writing every half second, which draws a reset from the
// server's host, and the kernel then discards whatever the bridge had not read. Once the
// device reads again every byte arrives, in order, once.
void tst_EndToEnd::bytesOfAClosedServerAllReachTheDevice()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    BridgeProcess bridge;
    PseudoTerminal pty;
    QVERIFY(prepare(bridge, pty, config(server.serverPort(), false)));
    QVERIFY(bridge.start());
    QTcpSocket *peer = waitForPeer(server, 3000);
    QVERIFY(peer);
    const quint16 bridgePort = peer->peerPort();
    QTimer switcher;
    connect(&switcher, &QTimer::timeout, &pty, [&] { pty.send("status?\r"); });
    switcher.start(500);

    pty.setReadingPaused(true);
    const QByteArray load = pattern(400 * 1024);
    peer->write(load);
    QTRY_COMPARE(peer->bytesToWrite(), qint64(0));
    peer->close();
    QTRY_VERIFY_WITH_TIMEOUT(!connectionStands(bridgePort), 10000);

    pty.setReadingPaused(false);
    QTRY_COMPARE_WITH_TIMEOUT(pty.received().size(), load.size(), 20000);
    QVERIFY(pty.received() == load);
    QTest::qWait(500);
    QCOMPARE(pty.received().size(), load.size());
    QCOMPARE(bridge.terminate(2000), 0);
}

// Without a display nobody can dismiss a box: its text goes to standard error and the
// program carries on; the poll timer then connects.
void tst_EndToEnd::headlessSerialFailureGoesToStandardError()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    BridgeProcess bridge(BridgeProcess::programUnderTest());
    bridge.writeConfig(config(server.serverPort(), true));
    QVERIFY(QFile::link(bridge.folder() + "/no-such-device", bridge.folder() + "/com1"));
    QElapsedTimer sinceStart;
    sinceStart.start();
    QVERIFY(bridge.start(BridgeProcess::environmentWithoutDisplay()));

    const QByteArray expected =
        "Serial Error: Error opening Serial Port.  Com 1 may not exist or is already in use. / "
        "Please verify this port is available and restart the Server Module / or select "
        "another port from the setup screen. (" +
        QFile::encodeName(bridge.folder()) +
        "/com1: No such file or directory) Without a setup screen: point the link " +
        QFile::encodeName(bridge.folder()) +
        "/com1 at the serial device (it is opened within a second), or stop the program, set "
        "Comm Port in " +
        QFile::encodeName(bridge.folder()) + "/velkbrix.ini and start it again.\n";
    QTRY_VERIFY(bridge.standardError().contains(expected));
    QVERIFY(waitForPeer(server, 3000));
    QVERIFY2(sinceStart.elapsed() >= 900, "no connection before the first poll tick");
    QCOMPARE(bridge.terminate(2000), 0);
}

void tst_EndToEnd::withoutDisplayRunsOffscreen_data()
{
    QTest::addColumn<QStringList>("emptyVariables");

    QTest::newRow("platform and displays unset") << QStringList();
    QTest::newRow("platform empty") << QStringList{"QT_QPA_PLATFORM"};
    QTest::newRow("platform and displays empty")
        << QStringList{"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
}

// An empty variable means what an unset one means: no display, so the offscreen platform.
void tst_EndToEnd::withoutDisplayRunsOffscreen()
{
    QFETCH(QStringList, emptyVariables);

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    BridgeProcess bridge(BridgeProcess::programUnderTest());
    PseudoTerminal pty;
    QVERIFY(prepare(bridge, pty, config(server.serverPort(), false)));
    QProcessEnvironment environment = BridgeProcess::environmentWithoutDisplay();
    for (const QString &name : emptyVariables)
        environment.insert(name, QString());
    QVERIFY(bridge.start(environment));

    QTcpSocket *peer = waitForPeer(server, 3000);
    QVERIFY2(peer, bridge.standardError().constData());
    peer->write("to the device");
    QTRY_COMPARE(pty.received(), QByteArray("to the device"));
    QCOMPARE(bridge.terminate(2000), 0);
}

QTEST_GUILESS_MAIN(tst_EndToEnd)
#include "tst_endtoend.moc"
