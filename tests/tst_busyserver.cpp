#include "controls/Failure.h"
#include "controls/SocketControl.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace
{

// Longer than the 25 s user timeout that once ended such a connection, with its margin.
constexpr int StoppedReadingMs = 45000;
constexpr qsizetype ChunkSize = 256 * 1024;

char patternByte(qint64 offset)
{
    return char(offset % 251);
}

QByteArray patternPiece(qint64 offset, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = patternByte(offset + i);
    return bytes;
}

// The serial side of a busy bridge: writes as fast as the connection takes bytes, and
// counts what the layer refused once its outgoing queue was full.
class Writer : public QObject
{
public:
    explicit Writer(SocketControl &socket) : m_socket(socket)
    {
        connect(&m_timer, &QTimer::timeout, this, &Writer::writeChunk);
        m_timer.start(20);
    }
    void stop() { m_timer.stop(); }
    qint64 accepted() const { return m_accepted; }
    int refused() const { return m_refused; }

private:
    void writeChunk()
    {
        try {
            m_socket.write(patternPiece(m_accepted, ChunkSize));
            m_accepted += ChunkSize;
        } catch (const Failure &) {
            ++m_refused;
        }
    }

    SocketControl &m_socket;
    QTimer m_timer;
    qint64 m_accepted = 0;
    int m_refused = 0;
};

} // namespace

// A server whose program stops reading for longer than any dead-peer limit while its host
// still acknowledges: the connection stands, and the flow resumes where it stopped.
class tst_BusyServer : public QObject
{
    Q_OBJECT

private slots:
    void serverThatStopsReadingKeepsItsConnection();
};

void tst_BusyServer::serverThatStopsReadingKeepsItsConnection()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    SocketControl socket;
    QSignalSpy completed(&socket, &SocketControl::connectCompleted);
    socket.setHostAddress(QStringLiteral("127.0.0.1"));
    socket.setRemotePort(server.serverPort());
    QCOMPARE(socket.connectSocket(), 0);
    QVERIFY(completed.wait(5000));
    QTRY_VERIFY(server.hasPendingConnections());
    QTcpSocket *peer = server.nextPendingConnection();
    // One byte of Qt's buffer and then nothing: the server's window shuts.
    peer->setReadBufferSize(1);
    QSignalSpy disconnected(&socket, &SocketControl::disconnected);

    Writer writer(socket);
    QTRY_VERIFY_WITH_TIMEOUT(writer.refused() > 0, 30000);
    QVERIFY(!QTest::qWaitFor([&] { return !disconnected.isEmpty(); }, StoppedReadingMs));
    writer.stop();
    QVERIFY(socket.isConnected());

    QByteArray received;
    connect(peer, &QTcpSocket::readyRead, this, [&] { received += peer->readAll(); });
    peer->setReadBufferSize(0);
    received += peer->readAll();
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), writer.accepted(), 30000);
    QVERIFY(received == patternPiece(0, received.size()));

    socket.write("after the pause");
    QTRY_VERIFY(received.endsWith("after the pause"));
    QCOMPARE(received.size(), writer.accepted() + 15);
    QVERIFY(disconnected.isEmpty());
}

QTEST_GUILESS_MAIN(tst_BusyServer)
#include "tst_busyserver.moc"
