#include "controls/Failure.h"
#include "controls/SocketControl.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace
{

int socketOption(const QTcpSocket &socket, int level, int option)
{
    int value = -1;
    socklen_t length = sizeof value;
    ::getsockopt(int(socket.socketDescriptor()), level, option, &value, &length);
    return value;
}

} // namespace

class tst_SocketControl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readReportsWouldBlockOnlyWhileConnected();
    void peerCloseAnnouncesLeftoverDataFirst();
    void localCloseRaisesNoEvent();
    void closingWithoutConnectionIsHarmless();
    void writeFailsWithoutConnection();
    void unsupportedModesAreRefused();
    void everyConnectionWatchesForAVanishedPeer();

private:
    QTcpSocket *connectPair(SocketControl &socket);

    QTcpServer *m_server = nullptr;
};

void tst_SocketControl::init()
{
    m_server = new QTcpServer(this);
    QVERIFY(m_server->listen(QHostAddress::LocalHost));
}

void tst_SocketControl::cleanup()
{
    delete m_server;
}

QTcpSocket *tst_SocketControl::connectPair(SocketControl &socket)
{
    QSignalSpy completed(&socket, &SocketControl::connectCompleted);
    socket.setHostAddress(QStringLiteral("127.0.0.1"));
    socket.setRemotePort(m_server->serverPort());
    if (socket.connectSocket() != 0 || !completed.wait(5000))
        return nullptr;
    if (!QTest::qWaitFor([this] { return m_server->hasPendingConnections(); }, 5000))
        return nullptr;
    return m_server->nextPendingConnection();
}

void tst_SocketControl::readReportsWouldBlockOnlyWhileConnected()
{
    SocketControl socket;
    QByteArray buffer;
    QCOMPARE(socket.read(buffer, 10), 0);
    QCOMPARE(socket.lastError(), int(SocketControl::ConnectionEnded));

    QTcpSocket *peer = connectPair(socket);
    QVERIFY(peer);
    QCOMPARE(socket.read(buffer, 10), 0);
    QCOMPARE(socket.lastError(), int(SocketControl::WouldBlock));

    QSignalSpy available(&socket, &SocketControl::dataAvailable);
    peer->write("hello");
    QVERIFY(available.wait(5000));
    QCOMPARE(available.first().first().toInt(), 5);
    QCOMPARE(socket.read(buffer, 3), 3);
    QCOMPARE(buffer, QByteArray("hel"));
    QCOMPARE(socket.read(buffer, 3), 2);
    QCOMPARE(buffer, QByteArray("lo"));
    QCOMPARE(socket.read(buffer, 3), 0);
    QCOMPARE(socket.lastError(), int(SocketControl::WouldBlock));
}

void tst_SocketControl::peerCloseAnnouncesLeftoverDataFirst()
{
    SocketControl socket;
    QTcpSocket *peer = connectPair(socket);
    QVERIFY(peer);
    QList<QByteArray> events;
    connect(&socket, &SocketControl::dataAvailable, this, [&](int) {
        QByteArray buffer;
        socket.read(buffer, 100);
        events.append("data:" + buffer);
    });
    connect(&socket, &SocketControl::disconnected, this, [&] { events.append("disconnected"); });

    peer->write("last words");
    peer->disconnectFromHost();
    QTRY_VERIFY(events.contains("disconnected"));
    QCOMPARE(events.first(), QByteArray("data:last words"));
    QCOMPARE(events.last(), QByteArray("disconnected"));
    QVERIFY(!socket.isConnected());
}

void tst_SocketControl::localCloseRaisesNoEvent()
{
    SocketControl socket;
    QTcpSocket *peer = connectPair(socket);
    QVERIFY(peer);
    QSignalSpy disconnected(&socket, &SocketControl::disconnected);

    socket.write("flushed before closing");
    socket.setAction(SocketControl::CloseAction);
    socket.disconnectSocket();
    QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(peer->readAll(), QByteArray("flushed before closing"));
    QCOMPARE(disconnected.size(), 0);
}

void tst_SocketControl::closingWithoutConnectionIsHarmless()
{
    SocketControl socket;
    socket.setAction(SocketControl::CloseAction);
    socket.disconnectSocket();
    socket.disconnectSocket();
    QVERIFY(!socket.isConnected());
}

void tst_SocketControl::writeFailsWithoutConnection()
{
    SocketControl socket;
    QVERIFY_THROWS_EXCEPTION(Failure, socket.write("lost"));
    socket.setHostAddress(QStringLiteral("127.0.0.1"));
    socket.setRemotePort(m_server->serverPort());
    QCOMPARE(socket.connectSocket(), 0);
    // Bytes written while the attempt is under way would vanish if it failed.
    QVERIFY_THROWS_EXCEPTION(Failure, socket.write("too early"));
}

void tst_SocketControl::unsupportedModesAreRefused()
{
    SocketControl socket;
    QVERIFY_THROWS_EXCEPTION(Failure, socket.setAddressFamily(23));
    QVERIFY_THROWS_EXCEPTION(Failure, socket.setSocketType(2));
    QVERIFY_THROWS_EXCEPTION(Failure, socket.setBlocking(true));
    QVERIFY_THROWS_EXCEPTION(Failure, socket.setAction(1));
}

// Probes on an idle connection, and a limit on unacknowledged data, both within 30 s; a
// second connection gets the same as the first.
void tst_SocketControl::everyConnectionWatchesForAVanishedPeer()
{
    SocketControl socket;
    for (int connection = 0; connection < 2; ++connection) {
        QVERIFY(connectPair(socket));
        const QTcpSocket &tcp = socket.socket();
        QCOMPARE(socketOption(tcp, SOL_SOCKET, SO_KEEPALIVE), 1);
        const int probingSeconds = socketOption(tcp, IPPROTO_TCP, TCP_KEEPIDLE) +
                                   socketOption(tcp, IPPROTO_TCP, TCP_KEEPINTVL) *
                                       socketOption(tcp, IPPROTO_TCP, TCP_KEEPCNT);
        QVERIFY2(probingSeconds > 0 && probingSeconds <= 30,
                 qPrintable(QString::number(probingSeconds)));
        const int userTimeoutMs = socketOption(tcp, IPPROTO_TCP, TCP_USER_TIMEOUT);
        QVERIFY2(userTimeoutMs > 0 && userTimeoutMs <= 30000,
                 qPrintable(QString::number(userTimeoutMs)));
        socket.setAction(SocketControl::CloseAction);
        socket.disconnectSocket();
    }
}

QTEST_GUILESS_MAIN(tst_SocketControl)
#include "tst_socketcontrol.moc"
