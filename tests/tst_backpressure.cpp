#include "BridgeFixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace
{

constexpr int TransmitBuffer = 32000;
constexpr int ReaderPauseMs = 2000;

// Bytes whose order shows: a shifted or dropped stretch cannot match by chance.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 1;
    for (char &byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 16);
    }
    return bytes;
}

// The server's side of a paced load: what the rate allows by now, every few milliseconds.
class PacedSender : public QObject
{
public:
    PacedSender(QTcpSocket &peer, QByteArray load, qint64 bytesPerSecond)
        : m_peer(peer), m_load(std::move(load)), m_rate(bytesPerSecond)
    {
        connect(&m_pacer, &QTimer::timeout, this, &PacedSender::sendDue);
        m_clock.start();
        m_pacer.start(5);
        sendDue();
    }

private:
    void sendDue()
    {
        const qint64 due = qMin(m_load.size(), m_rate * m_clock.elapsed() / 1000);
        if (due > m_sent) {
            m_peer.write(m_load.sliced(m_sent, due - m_sent));
            m_sent = due;
        }
        if (m_sent == m_load.size())
            m_pacer.stop();
    }

    QTcpSocket &m_peer;
    QByteArray m_load;
    qint64 m_rate;
    qint64 m_sent = 0;
    QElapsedTimer m_clock;
    QTimer m_pacer;
};

} // namespace

class tst_BackPressure : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void serverFasterThanLineLosesNothing_data();
    void serverFasterThanLineLosesNothing();
    void portThatCannotTakeBytesNeverStallsServer_data();
    void portThatCannotTakeBytesNeverStallsServer();
    void refusedBatchIsDropped();

private:
    std::unique_ptr<BridgeFixture> f;
};

void tst_BackPressure::init()
{
    f = std::make_unique<BridgeFixture>();
    f->load().tmrPoll.stop();
    QVERIFY(f->waitForConnected());
}

void tst_BackPressure::cleanup()
{
    f.reset();
}

void tst_BackPressure::serverFasterThanLineLosesNothing_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::newRow("200 KB burst") << qint64(200000) << qint64(0);
    QTest::newRow("10 MB/s paced") << qint64(1000000) << qint64(10000000);
    QTest::newRow("3 MB burst, more than the queue") << qint64(3000000) << qint64(0);
}

// The device stops reading while the server sends far more than the transmit buffer holds:
// the bridge fills the buffer, leaves the rest with TCP, and delivers all of it in order
// once the device reads again.
void tst_BackPressure::serverFasterThanLineLosesNothing()
{
    QFETCH(qint64, bytes);
    QFETCH(qint64, bytesPerSecond);
    Bridge &b = *f->bridge;
    const QByteArray load = pattern(bytes);
    f->pty.setReadingPaused(true);
    std::unique_ptr<PacedSender> sender;
    if (bytesPerSecond == 0)
        f->peer->write(load);
    else
        sender = std::make_unique<PacedSender>(*f->peer, load, bytesPerSecond);

    // The transmit buffer fills (the device takes a little now and then) and the rest waits
    // in the socket's bounded queue, and beyond it with TCP.
    QTRY_VERIFY(b.MSComm1.outBufferCount() > TransmitBuffer * 3 / 4);
    QVERIFY(b.scktServer.queuedBytes() <= SocketControl::ReadAheadLimit);
    QVERIFY(b.scktServer.socket().bytesAvailable() <= SocketControl::ReadBufferSize);
    QTimer::singleShot(ReaderPauseMs, &f->pty, [this] { f->pty.setReadingPaused(false); });

    QTRY_COMPARE_WITH_TIMEOUT(f->pty.received().size(), load.size(), 30000);
    QVERIFY(f->pty.received() == load);
}

void tst_BackPressure::portThatCannotTakeBytesNeverStallsServer_data()
{
    QTest::addColumn<bool>("deviceLost");
    QTest::newRow("port closed") << false;
    QTest::newRow("device lost") << true;
}

// More than the kernel can buffer between the two ends: the server's write completes only
// if the bridge keeps reading, and what it reads is dropped.
void tst_BackPressure::portThatCannotTakeBytesNeverStallsServer()
{
    QFETCH(bool, deviceLost);
    Bridge &b = *f->bridge;
    if (deviceLost) {
        QSignalSpy attached(&b.MSComm1, &SerialPortControl::attachedChanged);
        f->pty.close();
        QVERIFY(attached.wait(3000));
        QVERIFY(b.MSComm1.portOpen());
    } else {
        b.MSComm1.setPortOpen(false);
    }
    const QByteArray load(16 * 1024 * 1024, 'v');
    f->peer->write(load);
    QTRY_COMPARE_WITH_TIMEOUT(f->peer->bytesToWrite(), qint64(0), 20000);
    QTRY_COMPARE(b.scktServer.queuedBytes(), qint64(0));
    QVERIFY(b.scktServer.isConnected());
    QVERIFY(f->pty.received().isEmpty());
}

// The device goes away before the bridge notices: the batch it refuses is dropped as any
// failed write is, and the port is then detached as for a lost device.
void tst_BackPressure::refusedBatchIsDropped()
{
    Bridge &b = *f->bridge;
    QSignalSpy attached(&b.MSComm1, &SerialPortControl::attachedChanged);
    f->pty.close();
    QSignalSpy serial(&b, &Bridge::serialActivity);
    b.SendToSerial("into a device that has gone");
    QCOMPARE(serial.size(), 1);
    QVERIFY(attached.wait(3000));
    QCOMPARE(attached.first().first().toBool(), false);
    QVERIFY(b.MSComm1.portOpen());
    QCOMPARE(b.MSComm1.outBufferCount(), 0);
}

QTEST_GUILESS_MAIN(tst_BackPressure)
#include "tst_backpressure.moc"
