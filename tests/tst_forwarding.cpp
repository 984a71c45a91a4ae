#include "BridgeFixture.h"
#include "bridge/Variables.h"
#include "bridge/tcpComm.h"

#include <QSignalSpy>
#include <QTest>

using Variables::Settings;

namespace
{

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
    f->load().tmrPoll.stop();
    QVERIFY(f->waitForConnected());
}

void tst_Forwarding::cleanup()
{
    f.reset();
}

void tst_Forwarding::everyByteBothWays()
{
    const QByteArray bytes = everyByteValue();
    f->pty.send(bytes);
    QTRY_COMPARE(f->peer->bytesAvailable(), qint64(bytes.size()));
    QCOMPARE(f->peer->readAll(), bytes);

    QByteArray reversed = bytes;
    std::reverse(reversed.begin(), reversed.end());
    f->peer->write(reversed);
    QTRY_COMPARE(f->pty.received(), reversed);
}

void tst_Forwarding::eachNotificationIsOneWriteInOrder()
{
    QSignalSpy written(&f->window->scktServer.socket(), &QTcpSocket::bytesWritten);
    f->pty.send("first");
    QTRY_COMPARE(f->peer->bytesAvailable(), qint64(5));
    f->pty.send("second");
    QTRY_COMPARE(f->peer->bytesAvailable(), qint64(11));
    QCOMPARE(f->peer->readAll(), QByteArray("firstsecond"));
    QCOMPARE(written.size(), 2);
    QCOMPARE(written.at(0).first().toLongLong(), 5);
    QCOMPARE(written.at(1).first().toLongLong(), 6);
}

void tst_Forwarding::notificationWithNothingWaitingStillFlashes()
{
    frmMain &w = *f->window;
    f->pty.send("x");
    QTRY_COMPARE(f->peer->bytesAvailable(), qint64(1));
    QTRY_VERIFY(!w.shpSerial->isLit() && !w.shpIP->isLit());

    w.MSComm1_OnComm();
    QVERIFY(w.shpSerial->isLit());
    QVERIFY(w.shpIP->isLit());
    QVERIFY(w.tmrSerial.isActive());
    QVERIFY(w.tmrServerLED.isActive());
    QCOMPARE(w.scktServer.socket().bytesToWrite(), qint64(0));
}

void tst_Forwarding::otherEventCodesChangeNothing()
{
    BridgeFixture idle;
    frmMain &w = idle.load();
    w.tmrSerial.stop();
    w.tmrServerLED.stop();
    QCOMPARE(w.MSComm1.commEvent(), 0);
    w.MSComm1_OnComm();
    QVERIFY(!w.shpSerial->isLit());
    QVERIFY(!w.shpIP->isLit());
    QVERIFY(!w.tmrSerial.isActive());
}

void tst_Forwarding::withoutConnectionSerialBytesAreDropped()
{
    frmMain &w = *f->window;
    tcpComm::DisconnectFromServer();
    QTRY_COMPARE(f->peer->state(), QAbstractSocket::UnconnectedState);
    w.shpIP->setFillColor(Indicator::Off);

    f->pty.send("nobody listens");
    QTRY_VERIFY(w.shpIP->isLit());
    QVERIFY(w.shpSerial->isLit());
    QVERIFY(f->boxes.isEmpty());
    QCOMPARE(w.MSComm1.inBufferCount(), 0);
}

// Reads of the announced count plus one are repeated until nothing is left, and the pieces
// reach the port as one text in their order.
void tst_Forwarding::smallAnnouncedCountIsDrainedAndJoined()
{
    frmMain &w = *f->window;
    QObject::disconnect(&w.scktServer, &SocketControl::dataAvailable, &w, nullptr);
    const QByteArray bytes = everyByteValue();
    f->peer->write(bytes);
    QTRY_COMPARE(w.scktServer.queuedBytes(), qint64(bytes.size()));

    int announced = 10;
    w.scktServer_DataAvailable(announced);
    QCOMPARE(announced, 10);
    QCOMPARE(w.scktServer.queuedBytes(), qint64(0));
    QTRY_COMPARE(f->pty.received(), bytes);
}

void tst_Forwarding::largeAnnouncedCountLeavesNothingBehind()
{
    frmMain &w = *f->window;
    QObject::disconnect(&w.scktServer, &SocketControl::dataAvailable, &w, nullptr);
    const QByteArray bytes(31000, 'z');
    f->peer->write(bytes);
    QTRY_COMPARE(w.scktServer.queuedBytes(), qint64(bytes.size()));

    int announced = 32767;
    w.scktServer_DataAvailable(announced);
    QCOMPARE(w.scktServer.queuedBytes(), qint64(0));
    QTRY_COMPARE(f->pty.received().size(), bytes.size());
}

// The end of the stream is reported only once the bytes that came before it are read.
void tst_Forwarding::bytesBeforeEndOfStreamAreDelivered()
{
    frmMain &w = *f->window;
    QObject::disconnect(&w.scktServer, &SocketControl::dataAvailable, &w, nullptr);
    f->peer->write("goodbye");
    f->peer->disconnectFromHost();
    QTRY_COMPARE(w.scktServer.socket().state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(Settings.Connected, FlagTrue);

    int announced = 7;
    w.scktServer_DataAvailable(announced);
    QCOMPARE(w.scktServer.lastError(), int(SocketControl::ConnectionEnded));
    QTRY_COMPARE(f->pty.received(), QByteArray("goodbye"));
    QTRY_COMPARE(Settings.Connected, FlagFalse);
}

void tst_Forwarding::closedSerialPortDiscardsServerData()
{
    frmMain &w = *f->window;
    w.MSComm1.setPortOpen(false);
    w.tmrSerial_Timer();
    QSignalSpy available(&w.scktServer, &SocketControl::dataAvailable);
    f->peer->write("into the void");
    QVERIFY(available.wait(5000));
    QCOMPARE(w.scktServer.queuedBytes(), qint64(0));
    QVERIFY(w.shpIP->isLit());
    QVERIFY(!w.shpSerial->isLit());
}

void tst_Forwarding::longTextGoesOutWhole()
{
    QByteArray text(100000, '\0');
    for (int i = 0; i < text.size(); ++i)
        text[i] = char(i * 7);
    tcpComm::SendToServer(text);
    QTRY_COMPARE(f->peer->bytesAvailable(), qint64(text.size()));
    QCOMPARE(f->peer->readAll(), text);
}

QTEST_MAIN(tst_Forwarding)
#include "tst_forwarding.moc"
