#include "AttemptPort.h"
#include "BridgeFixture.h"
#include "FullListener.h"
#include "bridge/Variables.h"
#include "bridge/tcpComm.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using Variables::Settings;

namespace
{

void verifyShowsConnected(frmMain &w, bool connected)
{
    QCOMPARE(w.lblConnect->text(), connected ? QStringLiteral("Connected to Server Module")
                                             : QStringLiteral("Not Connected"));
    QCOMPARE(w.shpStatus->fillColor(), connected ? Indicator::Lit : Indicator::Off);
    QCOMPARE(w.mnuConnect->text(),
             connected ? QStringLiteral("&Disconnect") : QStringLiteral("&Connect"));
    QCOMPARE(Settings.Connected, connected ? FlagTrue : FlagFalse);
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
    frmMain &w = f.load();
    QVERIFY(f.waitForConnected());
    verifyShowsConnected(w, true);

    f.peer->close();
    QTRY_COMPARE(Settings.Connected, FlagFalse);
    verifyShowsConnected(w, false);
}

void tst_Connection::disconnectItemClosesConnection()
{
    BridgeFixture f;
    frmMain &w = f.load();
    QVERIFY(f.waitForConnected());

    w.mnuConnect->trigger();
    verifyShowsConnected(w, false);
    QTRY_COMPARE(f.peer->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(f.boxes.isEmpty());

    w.mnuConnect->trigger();
    QVERIFY(f.server.waitForNewConnection(5000));
    QTRY_COMPARE(Settings.Connected, FlagTrue);
}

void tst_Connection::showConnectStatusTreatsOnlyMinusOneAsTrue_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("shownConnected");
    QTest::newRow("true") << -1 << true;
    QTest::newRow("false") << 0 << false;
    QTest::newRow("one") << 1 << false;
}

void tst_Connection::showConnectStatusTreatsOnlyMinusOneAsTrue()
{
    QFETCH(int, flag);
    QFETCH(bool, shownConnected);
    BridgeFixture f;
    frmMain w;
    tcpComm::ShowConnectStatus(Flag(flag));
    QCOMPARE(w.shpStatus->isLit(), shownConnected);
    QCOMPARE(w.lblConnect->text(), shownConnected ? QStringLiteral("Connected to Server Module")
                                                  : QStringLiteral("Not Connected"));
    QCOMPARE(Settings.Connected, FlagFalse);
}

// Connected stays false during an attempt, so the menu item and the poll timer both call
// ConnectToServer again; the attempt under way goes on and is the one that connects.
void tst_Connection::connectWhileAttemptUnderWayLeavesIt()
{
    BridgeFixture f;
    FullListener listener;
    QVERIFY(listener.open());
    frmMain w;
    w.tmrPoll.stop();
    Settings.IPPort = listener.port();
    Settings.AutoConnect = FlagTrue;
    tcpComm::ConnectToServer();
    QVERIFY(w.scktServer.isConnecting());
    const QList<quint16> attempt = attemptPorts(listener.port());
    QCOMPARE(attempt.size(), 1);

    w.tmrPoll_Timer();
    QCoreApplication::processEvents();
    QCOMPARE(w.mnuConnect->text(), QStringLiteral("&Connect"));
    w.mnuConnect->trigger();
    QCoreApplication::processEvents();
    QVERIFY(w.scktServer.isConnecting());
    QCOMPARE(attemptPorts(listener.port()), attempt);
    QVERIFY(f.boxes.isEmpty());

    QVERIFY(listener.makeRoom());
    QTRY_COMPARE_WITH_TIMEOUT(Settings.Connected, FlagTrue, 5000);
    QCOMPARE(listener.takeWaitingPeerPort(), attempt.first());
}

// Without an answer the attempt ends quietly, and the next tick starts a new one.
void tst_Connection::attemptNotCompletedInTimeIsAbandoned()
{
    BridgeFixture f;
    FullListener listener;
    QVERIFY(listener.open());
    frmMain w;
    w.tmrPoll.stop();
    w.scktServer.setAttemptTimeout(std::chrono::milliseconds(300));
    QSignalSpy disconnected(&w.scktServer, &SocketControl::disconnected);
    Settings.IPPort = listener.port();
    Settings.AutoConnect = FlagTrue;
    tcpComm::ConnectToServer();
    const QList<quint16> first = attemptPorts(listener.port());
    QCOMPARE(first.size(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(!w.scktServer.isConnecting(), 3000);
    QCOMPARE(w.scktServer.socket().state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(disconnected.size(), 0);
    QVERIFY(f.boxes.isEmpty());
    verifyShowsConnected(w, false);

    w.tmrPoll_Timer();
    QVERIFY(w.scktServer.isConnecting());
    const QList<quint16> next = attemptPorts(listener.port());
    QCOMPARE(next.size(), 1);
    QVERIFY(next != first);
}

void tst_Connection::disconnectWithoutConnectionIsQuiet()
{
    BridgeFixture f;
    frmMain w;
    tcpComm::DisconnectFromServer();
    tcpComm::DisconnectFromServer();
    verifyShowsConnected(w, false);
    QVERIFY(f.boxes.isEmpty());
}

void tst_Connection::unusableAddressShowsBox_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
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
    frmMain w;
    Settings.IPAddress = address;
    Settings.IPPort = port;
    tcpComm::ConnectToServer();

    QCOMPARE(f.boxes.size(), 1);
    QCOMPARE(f.boxes.first().text, QStringLiteral("Unable to connect to remote host"));
    QCOMPARE(f.boxes.first().title, MessageBox::DefaultTitle);
    QCOMPARE(f.boxes.first().icon, MessageBox::Icon::None);
    QCOMPARE(w.scktServer.socket().state(), QAbstractSocket::UnconnectedState);
    verifyShowsConnected(w, false);
}

QTEST_MAIN(tst_Connection)
#include "tst_connection.moc"
