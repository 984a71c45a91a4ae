/*
 * Tests how Bridge connects, disconnects and reports its state, each case building its own
 * BridgeFixture. The fixture records what the bridge reports in connectionStates and each message
 * box it asks for in boxes, and its server and peer stand for the remote end. The cases cover a
 * server closing the link, the connect/disconnect toggle and how ShowConnectStatus reads its flag.
 * They also cover attempts left running or abandoned on timeout, and addresses that are refused
 * before any attempt starts.
 */
#include "AttemptPort.h"
#include "BridgeFixture.h"
#include "FullListener.h"

#include <QSignalSpy>
#include <QTest>

namespace
{

// The state the bridge holds and the last one it reported agree.
void verifyReportsConnected(const BridgeFixture &f, bool connected)
{
    QCOMPARE(f.bridge->isConnected(), connected);
    QVERIFY(!f.connectionStates.isEmpty());
    QCOMPARE(f.connectionStates.last(), connected);
}

// Settings aimed at the given port with AutoConnect set, for the attempt tests to load through
// useSettings.
StoredSettings reconnectingTo(quint16 port)
{
    StoredSettings settings = settingsFor(port);
    settings.AutoConnect = FlagTrue;
    return settings;
}

} // namespace

class tst_Connection : public QObject
{
    Q_OBJECT

private slots:
    void connectedThenClosedByServer();
    void disconnectItemClosesConnection();
    void showConnectStatusTreatsOnlyMinusOneAsTrue_data();
    void showConnectStatusTreatsOnlyMinusOneAsTrue();
    void connectWhileAttemptUnderWayLeavesIt();
    void attemptNotCompletedInTimeIsAbandoned();
    void disconnectWithoutConnectionIsQuiet();
    void unusableAddressShowsBox_data();
    void unusableAddressShowsBox();
};

void tst_Connection::connectedThenClosedByServer()
{
    BridgeFixture f;
    // The spy exists before load, so it counts every connectionLost; a close from the server must
    // raise exactly one.
    QSignalSpy lost(f.bridge.get(), &Bridge::connectionLost);
    f.load();
    QVERIFY(f.waitForConnected());
    verifyReportsConnected(f, true);

    f.peer->close();
    // The bridge learns of the close only through the event loop, hence the retrying check.
    QTRY_VERIFY(!f.bridge->isConnected());
    verifyReportsConnected(f, false);
    QCOMPARE(lost.size(), 1);
}

void tst_Connection::disconnectItemClosesConnection()
{
    BridgeFixture f;
    QSignalSpy lost(f.bridge.get(), &Bridge::connectionLost);
    Bridge &b = f.load();
    QVERIFY(f.waitForConnected());

    // A disconnect the user asks for is reported at once and, unlike a server close, raises no
    // connectionLost and no box; the peer reaches UnconnectedState only once events run.
    b.connectOrDisconnect();
    verifyReportsConnected(f, false);
    QTRY_COMPARE(f.peer->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(f.boxes.isEmpty());
    QCOMPARE(lost.size(), 0);

    // The same call reconnects, so the fixture's server must see a fresh connection.
    b.connectOrDisconnect();
    QVERIFY(f.server.waitForNewConnection(5000));
    QTRY_VERIFY(b.isConnected());
}

void tst_Connection::showConnectStatusTreatsOnlyMinusOneAsTrue_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("shownConnected");
    // Only -1 counts as true; 0 and 1 both show "not connected", and showing a status never
    // changes isConnected.
    QTest::newRow("true") << -1 << true;
    QTest::newRow("false") << 0 << false;
    QTest::newRow("one") << 1 << false;
}

void tst_Connection::showConnectStatusTreatsOnlyMinusOneAsTrue()
{
    QFETCH(int, flag);
    QFETCH(bool, shownConnected);
    BridgeFixture f;
    f.bridge->ShowConnectStatus(Flag(flag));
    QCOMPARE(f.connectionStates, QList<bool>{shownConnected});
    QVERIFY(!f.bridge->isConnected());
}

// Connected stays false during an attempt, so the menu item and the poll timer both call
// ConnectToServer again; the attempt under way goes on and is the one that connects.
void tst_Connection::connectWhileAttemptUnderWayLeavesIt()
{
    BridgeFixture f;
    FullListener listener;
    QVERIFY(listener.open());
    Bridge &b = *f.bridge;
    // With the poll timer stopped, ticks happen only where the test calls tmrPoll_Timer, so the
    // count of attempts is exact.
    b.tmrPoll.stop();
    b.useSettings(reconnectingTo(listener.port()));
    b.ConnectToServer();
    QVERIFY(b.scktServer.isConnecting());
    const QList<quint16> attempt = attemptPorts(listener.port());
    QCOMPARE(attempt.size(), 1);

    b.tmrPoll_Timer();
    QCoreApplication::processEvents();
    QVERIFY(!b.isConnected());
    b.connectOrDisconnect();
    QCoreApplication::processEvents();
    QVERIFY(b.scktServer.isConnecting());
    // An unchanged list of local ports means neither the tick nor the click started a second
    // attempt.
    QCOMPARE(attemptPorts(listener.port()), attempt);
    QVERIFY(f.boxes.isEmpty());

    QVERIFY(listener.makeRoom());
    QTRY_VERIFY_WITH_TIMEOUT(b.isConnected(), 5000);
    // The accepted peer's port equals the first attempt's local port, so the original attempt is
    // the one that connected.
    QCOMPARE(listener.takeWaitingPeerPort(), attempt.first());
}

// Without an answer the attempt ends quietly, and the next tick starts a new one.
void tst_Connection::attemptNotCompletedInTimeIsAbandoned()
{
    BridgeFixture f;
    FullListener listener;
    QVERIFY(listener.open());
    Bridge &b = *f.bridge;
    b.tmrPoll.stop();
    // A 300 ms deadline lets the abandonment be seen well within the 3000 ms wait.
    b.scktServer.setAttemptTimeout(std::chrono::milliseconds(300));
    QSignalSpy disconnected(&b.scktServer, &SocketControl::disconnected);
    b.useSettings(reconnectingTo(listener.port()));
    b.ConnectToServer();
    const QList<quint16> first = attemptPorts(listener.port());
    QCOMPARE(first.size(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(!b.scktServer.isConnecting(), 3000);
    QCOMPARE(b.scktServer.socket().state(), QAbstractSocket::UnconnectedState);
    // Abandoning raises no disconnected signal, shows no box and reports no state, so
    // connectionStates stays empty.
    QCOMPARE(disconnected.size(), 0);
    QVERIFY(f.boxes.isEmpty());
    QVERIFY(!b.isConnected());
    QVERIFY(f.connectionStates.isEmpty());

    b.tmrPoll_Timer();
    QVERIFY(b.scktServer.isConnecting());
    const QList<quint16> next = attemptPorts(listener.port());
    QCOMPARE(next.size(), 1);
    // A different local port shows the tick opened a new socket rather than reusing the old
    // attempt.
    QVERIFY(next != first);
}

void tst_Connection::disconnectWithoutConnectionIsQuiet()
{
    BridgeFixture f;
    f.bridge->DisconnectFromServer();
    f.bridge->DisconnectFromServer();
    // Each call reports false once, so two calls give two entries, with no box and no error.
    QCOMPARE(f.connectionStates, (QList<bool>{false, false}));
    QVERIFY(!f.bridge->isConnected());
    QVERIFY(f.boxes.isEmpty());
}

void tst_Connection::unusableAddressShowsBox_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    // Shortened or out-of-range dotted addresses, a host name, port 0 and ports above 65535 are
    // each refused the same way.
    QTest::newRow("short form") << "127.1" << 1260;
    QTest::newRow("single number") << "1" << 1260;
    QTest::newRow("part above 255") << "256.0.0.1" << 1260;
    QTest::newRow("name") << "localhost" << 1260;
    QTest::newRow("port 0") << "127.0.0.1" << 0;
    QTest::newRow("port above 65535") << "127.0.0.1" << 70000;
}

void tst_Connection::unusableAddressShowsBox()
{
    QFETCH(QString, address);
    QFETCH(int, port);
    BridgeFixture f;
    StoredSettings settings;
    settings.IPAddress = address;
    settings.IPPort = port;
    f.bridge->useSettings(settings);
    f.bridge->ConnectToServer();

    // Each refusal shows exactly one box with this fixed text, the default title and no icon, and
    // the socket never leaves UnconnectedState.
    QCOMPARE(f.boxes.size(), 1);
    QCOMPARE(f.boxes.first().text, QStringLiteral("Unable to connect to remote host"));
    QCOMPARE(f.boxes.first().title, MessageRequest::DefaultTitle);
    QCOMPARE(f.boxes.first().icon, MessageRequest::Icon::None);
    QCOMPARE(f.bridge->scktServer.socket().state(), QAbstractSocket::UnconnectedState);
    QVERIFY(!f.bridge->isConnected());
}

QTEST_GUILESS_MAIN(tst_Connection)
#include "tst_connection.moc"
