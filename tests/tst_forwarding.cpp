/*
 * Checks how the bridge moves bytes between a pseudo-terminal acting as the serial port and a TCP
 * peer accepted by the fixture's server, in both directions. Each test gets a fresh BridgeFixture
 * from init: the bridge is loaded, its poll timer is stopped and the connection is awaited.
 * Cleanup destroys the fixture after each test. Several tests cut the socket's dataAvailable
 * connection to the bridge and call scktServer_DataAvailable by hand. That way the test, not the
 * event loop, chooses the announced count and when the read happens.
 */
#include "BridgeFixture.h"

#include <QSignalSpy>
#include <QTest>

namespace
{

// Returns 256 bytes holding each value from 0 to 255 once, in ascending order, so any byte the
// path alters, drops or stops at shows up in a comparison.
QByteArray everyByteValue()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

} // namespace

class tst_Forwarding : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyByteBothWays();
    void eachNotificationIsOneWriteInOrder();
    void notificationWithNothingWaitingStillFlashes();
    void otherEventCodesChangeNothing();
    void withoutConnectionSerialBytesAreDropped();
    void smallAnnouncedCountIsDrainedAndJoined();
    void largeAnnouncedCountLeavesNothingBehind();
    void bytesBeforeEndOfStreamAreDelivered();
    void closedSerialPortDiscardsServerData();
    void longTextGoesOutWhole();

private:
    std::unique_ptr<BridgeFixture> f;
};

void tst_Forwarding::init()
{
    f = std::make_unique<BridgeFixture>();
    // load() returns the bridge. Its poll timer is stopped before the connection is awaited, so no
    // poll tick runs while a test counts signals or inspects queued bytes.
    f->load().tmrPoll.stop();
    // Every test starts connected. If the connection does not come up, the test ends here before
    // its body runs.
    QVERIFY(f->waitForConnected());
}

void tst_Forwarding::cleanup()
{
    // Destroying the fixture here closes its sockets and terminal before the next test builds new
    // ones.
    f.reset();
}

void tst_Forwarding::everyByteBothWays()
{
    const QByteArray bytes = everyByteValue();
    f->pty.send(bytes);
    // The bytes may arrive in several reads, so QTRY_COMPARE waits until all 256 are available
    // before the content is compared.
    QTRY_COMPARE(f->peer->bytesAvailable(), qint64(bytes.size()));
    QCOMPARE(f->peer->readAll(), bytes);

    // The other direction uses the reversed sequence, so a result that only repeated the first
    // direction's order would not match.
    QByteArray reversed = bytes;
    std::reverse(reversed.begin(), reversed.end());
    f->peer->write(reversed);
    QTRY_COMPARE(f->pty.received(), reversed);
}

// Each send to the server is one write of everything collected.
void tst_Forwarding::eachNotificationIsOneWriteInOrder()
{
    // The count of networkActivity stands for the number of sends. After "first" (5 bytes) it is
    // 1. After "second" the peer holds 5 + 6 = 11 bytes and the count is 2. Reading everything at
    // once then shows the order was kept.
    QSignalSpy sends(f->bridge.get(), &Bridge::networkActivity);
    f->pty.send("first");
    QTRY_COMPARE(f->peer->bytesAvailable(), qint64(5));
    QCOMPARE(sends.size(), 1);
    f->pty.send("second");
    QTRY_COMPARE(f->peer->bytesAvailable(), qint64(11));
    QCOMPARE(sends.size(), 2);
    QCOMPARE(f->peer->readAll(), QByteArray("firstsecond"));
}

void tst_Forwarding::notificationWithNothingWaitingStillFlashes()
{
    Bridge &b = *f->bridge;
    f->pty.send("x");
    QTRY_COMPARE(f->peer->bytesAvailable(), qint64(1));
    QSignalSpy serial(&b, &Bridge::serialActivity);
    QSignalSpy network(&b, &Bridge::networkActivity);

    // After "x" has gone out, nothing is waiting at the port. Calling the handler directly must
    // still emit one signal of each kind and leave no bytes queued on the socket.
    b.MSComm1_OnComm();
    QCOMPARE(serial.size(), 1);
    QCOMPARE(network.size(), 1);
    QCOMPARE(b.scktServer.socket().bytesToWrite(), qint64(0));
}

void tst_Forwarding::otherEventCodesChangeNothing()
{
    // A separate fixture whose port has raised no event, so commEvent() is 0. For that code the
    // handler must emit neither activity signal.
    BridgeFixture idle;
    Bridge &b = idle.load();
    QSignalSpy serial(&b, &Bridge::serialActivity);
    QSignalSpy network(&b, &Bridge::networkActivity);
    QCOMPARE(b.MSComm1.commEvent(), 0);
    b.MSComm1_OnComm();
    QCOMPARE(serial.size(), 0);
    QCOMPARE(network.size(), 0);
}

void tst_Forwarding::withoutConnectionSerialBytesAreDropped()
{
    Bridge &b = *f->bridge;
    // The bridge drops the connection itself, and the test waits until the peer has seen the
    // close, so the serial bytes below find no connection.
    b.DisconnectFromServer();
    QTRY_COMPARE(f->peer->state(), QAbstractSocket::UnconnectedState);
    QSignalSpy serial(&b, &Bridge::serialActivity);
    QSignalSpy network(&b, &Bridge::networkActivity);

    f->pty.send("nobody listens");
    // The dropped bytes still flash both lamps once each. They are taken out of the port's input
    // buffer (count 0), and no message box is requested.
    QTRY_COMPARE(network.size(), 1);
    QCOMPARE(serial.size(), 1);
    QVERIFY(f->boxes.isEmpty());
    QCOMPARE(b.MSComm1.inBufferCount(), 0);
}

// Reads of the announced count plus one are repeated until nothing is left, and the pieces
// reach the port as one text in their order.
void tst_Forwarding::smallAnnouncedCountIsDrainedAndJoined()
{
    Bridge &b = *f->bridge;
    // With the automatic slot cut, all 256 bytes pile up in the socket, so one manual call has to
    // drain far more than the 10 it announces.
    QObject::disconnect(&b.scktServer, &SocketControl::dataAvailable, &b, nullptr);
    const QByteArray bytes = everyByteValue();
    f->peer->write(bytes);
    QTRY_COMPARE(b.scktServer.queuedBytes(), qint64(bytes.size()));

    int announced = 10;
    // If each read takes the announced count plus one, 256 queued bytes need 24 reads: 23 of 11
    // and one of 3. The count is passed by reference and must come back unchanged.
    b.scktServer_DataAvailable(announced);
    QCOMPARE(announced, 10);
    QCOMPARE(b.scktServer.queuedBytes(), qint64(0));
    QTRY_COMPARE(f->pty.received(), bytes);
}

void tst_Forwarding::largeAnnouncedCountLeavesNothingBehind()
{
    Bridge &b = *f->bridge;
    QObject::disconnect(&b.scktServer, &SocketControl::dataAvailable, &b, nullptr);
    // 31000 bytes, just below the announced 32767, the largest signed 16-bit value. A count this
    // large must still leave the queue empty.
    const QByteArray bytes(31000, 'z');
    f->peer->write(bytes);
    QTRY_COMPARE(b.scktServer.queuedBytes(), qint64(bytes.size()));

    int announced = 32767;
    b.scktServer_DataAvailable(announced);
    QCOMPARE(b.scktServer.queuedBytes(), qint64(0));
    QTRY_COMPARE(f->pty.received().size(), bytes.size());
}

// The end of the stream is reported only once the bytes that came before it are read.
void tst_Forwarding::bytesBeforeEndOfStreamAreDelivered()
{
    Bridge &b = *f->bridge;
    QObject::disconnect(&b.scktServer, &SocketControl::dataAvailable, &b, nullptr);
    f->peer->write("goodbye");
    // The peer writes and closes at once. The bridge's socket reaches the unconnected state, but
    // the bridge must still report itself connected until the pending bytes have been read.
    f->peer->disconnectFromHost();
    QTRY_COMPARE(b.scktServer.socket().state(), QAbstractSocket::UnconnectedState);
    QVERIFY(b.isConnected());

    int announced = 7;
    // One manual call reads the 7 pending bytes and then records ConnectionEnded as the last
    // error. The bytes reach the port before the bridge reports itself disconnected.
    b.scktServer_DataAvailable(announced);
    QCOMPARE(b.scktServer.lastError(), int(SocketControl::ConnectionEnded));
    QTRY_COMPARE(f->pty.received(), QByteArray("goodbye"));
    QTRY_VERIFY(!b.isConnected());
}

void tst_Forwarding::closedSerialPortDiscardsServerData()
{
    Bridge &b = *f->bridge;
    // With the serial port closed, server data is still read out of the socket (queue 0) and
    // flashes the network lamp. Nothing reaches the port and no serial activity is signalled.
    b.MSComm1.setPortOpen(false);
    QSignalSpy serial(&b, &Bridge::serialActivity);
    QSignalSpy network(&b, &Bridge::networkActivity);
    QSignalSpy available(&b.scktServer, &SocketControl::dataAvailable);
    f->peer->write("into the void");
    QVERIFY(available.wait(5000));
    QCOMPARE(b.scktServer.queuedBytes(), qint64(0));
    QVERIFY(network.size() > 0);
    QCOMPARE(serial.size(), 0);
}

void tst_Forwarding::longTextGoesOutWhole()
{
    // Each byte is i*7 cut to a char. Since 7 is odd, every run of 256 bytes covers every value.
    // All 100000 bytes must reach the peer whole and in order.
    QByteArray text(100000, '\0');
    for (int i = 0; i < text.size(); ++i)
        text[i] = char(i * 7);
    f->bridge->SendToServer(text);
    QTRY_COMPARE(f->peer->bytesAvailable(), qint64(text.size()));
    QCOMPARE(f->peer->readAll(), text);
}

// A QCoreApplication is enough here, since only the bridge, sockets and terminal are used.
QTEST_GUILESS_MAIN(tst_Forwarding)
#include "tst_forwarding.moc"
