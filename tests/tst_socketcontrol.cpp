#include "BytePattern.h"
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

// Ends the connection with a reset, as a server's host does when written to after the
// server has gone.
void resetConnection(QTcpSocket *peer)
{
    const linger immediately{1, 0};
    ::setsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediately,
                 sizeof immediately);
    peer->abort();
}

// What the serial side does every half second: writes, and finds out whether that worked.
bool writeSucceeds(SocketControl &socket)
{
    try {
        socket.write("status?\r");
        return true;
    } catch (const Failure &) {
        return false;
    }
}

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
    void bytesReadBeforeResetAreKept_data();
    void bytesReadBeforeResetAreKept();
    void readingStopsOnlyWhileQueueIsFull();
    void localCloseRaisesNoEvent();
    void closingWithoutConnectionIsHarmless();
    void writeFailsWithoutConnection();
    void unsupportedModesAreRefused();
    void everyConnectionWatchesForAVanishedPeer();
    void everyConnectionSendsSmallWritesAtOnce();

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

void tst_SocketControl::bytesReadBeforeResetAreKept_data()
{
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<bool>("writeAfterClose");
    QTest::addColumn<qint64>("delivered");
    QTest::newRow("reset by the server") << qint64(400 * 1024) << false << qint64(400 * 1024);
    // Qt sees the close only once the reader has made room, so the bridge writes into it.
    QTest::newRow("closed by the server, then written to")
        << SocketControl::ReadAheadLimit * 2 << true
        << SocketControl::ReadAheadLimit + SocketControl::ReadBufferSize;
}

// The server's bytes are read ahead while the reader takes none; the end comes as a reset
// that the kernel answers by discarding what it still holds, and Qt by discarding its
// buffer when a write meets it. Every byte read before is kept, and the end raised after.
void tst_SocketControl::bytesReadBeforeResetAreKept()
{
    QFETCH(qint64, sent);
    QFETCH(bool, writeAfterClose);
    QFETCH(qint64, delivered);
    SocketControl socket;
    QTcpSocket *peer = connectPair(socket);
    QVERIFY(peer);
    QSignalSpy disconnected(&socket, &SocketControl::disconnected);
    const QByteArray load = bytePattern(sent);
    peer->write(load);
    QTRY_COMPARE(socket.queuedBytes() + socket.socket().bytesAvailable(), delivered);

    if (writeAfterClose) {
        peer->close();
        QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
        QTRY_VERIFY(!writeSucceeds(socket));
    } else {
        resetConnection(peer);
    }
    QTRY_COMPARE(socket.socket().state(), QAbstractSocket::UnconnectedState);
    QVERIFY(socket.isConnected());
    QCOMPARE(disconnected.size(), 0);

    QByteArray received;
    QByteArray piece;
    while (socket.read(piece, 32000) > 0)
        received.append(piece);
    QCOMPARE(received.size(), delivered);
    QVERIFY(received == load.first(delivered));
    QVERIFY(disconnected.wait(1000));
    QVERIFY(!socket.isConnected());
}

// More than the queue holds: it fills to its limit, Qt's buffer in front of it to its own,
// and the rest waits with TCP; each read makes room that is filled again, in order.
void tst_SocketControl::readingStopsOnlyWhileQueueIsFull()
{
    SocketControl socket;
    QTcpSocket *peer = connectPair(socket);
    QVERIFY(peer);
    const QByteArray load = bytePattern(SocketControl::ReadAheadLimit * 3);
    peer->write(load);
    QTRY_COMPARE(socket.queuedBytes(), SocketControl::ReadAheadLimit);
    QTRY_COMPARE(socket.socket().bytesAvailable(), SocketControl::ReadBufferSize);

    QByteArray received;
    QByteArray piece;
    QVERIFY(QTest::qWaitFor(
        [&] {
            while (socket.read(piece, 32000) > 0)
                received.append(piece);
            return received.size() >= load.size();
        },
        10000));
    QVERIFY(received == load);
    QVERIFY(socket.queuedBytes() <= SocketControl::ReadAheadLimit);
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

// Probes on an idle connection within 30 s, and no user timeout; a second connection gets
// the same as the first.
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
        // A user timeout would also end a connection whose peer only stops reading.
        QCOMPARE(socketOption(tcp, IPPROTO_TCP, TCP_USER_TIMEOUT), 0);
        socket.setAction(SocketControl::CloseAction);
        socket.disconnectSocket();
    }
}

// Nagle's algorithm is off on each connection, the first and one made after a close.
void tst_SocketControl::everyConnectionSendsSmallWritesAtOnce()
{
    SocketControl socket;
    for (int connection = 0; connection < 2; ++connection) {
        QVERIFY(connectPair(socket));
        QVERIFY(socketOption(socket.socket(), IPPROTO_TCP, TCP_NODELAY) > 0);
        socket.setAction(SocketControl::CloseAction);
        socket.disconnectSocket();
    }
}

QTEST_GUILESS_MAIN(tst_SocketControl)
#include "tst_socketcontrol.moc"
