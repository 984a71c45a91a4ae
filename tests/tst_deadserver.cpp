#include "AttemptPort.h"
#include "BridgeFixture.h"
#include "Firewall.h"
#include "PrivateNetwork.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <sys/socket.h>

namespace
{

constexpr int NoticedWithinMs = 30000;

// Ends the server's side with a reset instead of a FIN; with the firewall up, the bridge
// hears nothing at all, as when the server's host loses power.
void vanish(QTcpSocket *peer)
{
    const linger immediately{1, 0};
    ::setsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediately,
                 sizeof immediately);
    peer->abort();
}

// A bridge with Auto Reconnect on, its poll timer running.
Bridge &loadReconnecting(BridgeFixture &f)
{
    f.writeConfig({QStringLiteral("Auto Connect=Yes")});
    return f.load();
}

} // namespace

// Servers that vanish without a word or answer a handshake slowly, made with firewall
// rules in a network namespace of the test's own. Each case takes tens of seconds.
class tst_DeadServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void vanishedServerIsNoticedAndRegained_data();
    void vanishedServerIsNoticedAndRegained();
    void slowHandshakeIsLeftToFinish();
    void handshakeWithoutAnswerIsAbandoned();
};

void tst_DeadServer::initTestCase()
{
    REQUIRE_PRIVATE_NETWORK();
    if (Firewall::program().isEmpty())
        QSKIP("needs nft (Debian package nftables) to drop packets");
}

void tst_DeadServer::vanishedServerIsNoticedAndRegained_data()
{
    QTest::addColumn<int>("outageMs");
    QTest::addColumn<bool>("serialTraffic");
    QTest::newRow("idle, server back after the loss") << -1 << false;
    QTest::newRow("serial traffic, server back after the loss") << -1 << true;
    QTest::newRow("idle, server back after 3 s") << 3000 << false;
}

// The loss takes the ordinary way: "Not Connected", no message, and Auto Reconnect finds
// the server again once it is reachable.
void tst_DeadServer::vanishedServerIsNoticedAndRegained()
{
    QFETCH(int, outageMs);
    QFETCH(bool, serialTraffic);
    BridgeFixture f;
    Bridge &b = loadReconnecting(f);
    QVERIFY(f.waitForConnected());
    // What the bridge reported when it gave up, before it connects again.
    QList<bool> reportedOnLoss;
    connect(&b, &Bridge::connectionLost, this,
            [&] { reportedOnLoss.append(f.connectionStates.last()); });
    QTimer chatter;
    connect(&chatter, &QTimer::timeout, this, [&] { f.pty.send("status?\r"); });

    Firewall firewall(f.serverPort());
    QVERIFY(firewall.dropEverything());
    vanish(f.peer);
    f.peer = nullptr;
    if (serialTraffic)
        chatter.start(500);
    bool backInTime = outageMs < 0;
    if (outageMs >= 0)
        QTimer::singleShot(outageMs, this, [&] { backInTime = firewall.allowEverything(); });

    QTRY_COMPARE_WITH_TIMEOUT(reportedOnLoss, QList<bool>{false}, NoticedWithinMs);
    chatter.stop();
    QVERIFY(backInTime);
    QVERIFY(firewall.allowEverything());
    QVERIFY(f.waitForConnected(15000));
    QVERIFY(f.exchangeBothWays());
    QVERIFY(f.boxes.isEmpty());
}

// The handshake packets of the first two seconds are lost, so the handshake completes
// with the one resent at 3 s; the ticks and a click meanwhile do not start over, and the
// attempt made at start-up is the one the server accepts.
void tst_DeadServer::slowHandshakeIsLeftToFinish()
{
    BridgeFixture f;
    Firewall firewall(f.serverPort());
    QVERIFY(firewall.dropHandshakes());
    Bridge &b = loadReconnecting(f);
    const QList<quint16> attempt = attemptPorts(f.serverPort());
    QCOMPARE(attempt.size(), 1);
    QTimer::singleShot(1500, this, [&] { b.connectOrDisconnect(); });
    bool answered = false;
    QTimer::singleShot(2000, this, [&] { answered = firewall.allowEverything(); });

    QVERIFY(f.waitForConnected(9500));
    QVERIFY(answered);
    QCOMPARE(f.peer->peerPort(), attempt.first());
    QVERIFY(!f.server.hasPendingConnections());
    QVERIFY(f.boxes.isEmpty());
}

void tst_DeadServer::handshakeWithoutAnswerIsAbandoned()
{
    BridgeFixture f;
    Firewall firewall(f.serverPort());
    QVERIFY(firewall.dropHandshakes());
    Bridge &b = loadReconnecting(f);
    QElapsedTimer sinceStart;
    sinceStart.start();
    const QList<quint16> first = attemptPorts(f.serverPort());
    QCOMPARE(first.size(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(attemptPorts(f.serverPort()) != first, 13000);
    // The deadline is a coarse timer, which may fire up to 5% early.
    QVERIFY(sinceStart.elapsed() >= 9500);
    QTRY_COMPARE_WITH_TIMEOUT(attemptPorts(f.serverPort()).size(), 1, 2000);
    const quint16 next = attemptPorts(f.serverPort()).first();
    QVERIFY(next != first.first());

    QVERIFY(firewall.allowEverything());
    QVERIFY(f.waitForConnected(5000));
    QCOMPARE(f.peer->peerPort(), next);
    QVERIFY(b.scktServer.isConnected());
    QVERIFY(f.boxes.isEmpty());
}

QTEST_GUILESS_MAIN(tst_DeadServer)
#include "tst_deadserver.moc"
