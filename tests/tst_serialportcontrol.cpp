#include "BytePattern.h"
#include "DeviceOpenWatch.h"
#include "PseudoTerminal.h"
#include "controls/Failure.h"
#include "controls/SerialPortControl.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

class tst_SerialPortControl : public QObject
{
    Q_OBJECT

private slots:
    void lineSettings_data();
    void lineSettings();
    void portNumberMapsToDevice();
    void openFailuresAreRaised();
    void transmitQueueIsBounded();
    void writerThatRefillsOnDrainGetsEverythingThrough_data();
    void writerThatRefillsOnDrainGetsEverythingThrough();
    void vanishedDeviceIsReattached();
    void lostDeviceComesBackOnlyAtItsLink();
    void batchForVanishedDeviceFails();
    void failedOpenIsRetriedAtItsOwnPath();
    void closingEndsTheRetries();
};

namespace
{

// The machine's own serial ports: the fallback for a port number without a link.
QStringList machineSerialPorts()
{
    QStringList paths;
    const QDir dev(QStringLiteral("/dev"));
    for (const QString &name : dev.entryList({QStringLiteral("ttyS*")}, QDir::System))
        paths.append(dev.filePath(name));
    return paths;
}

// A port whose "com1" leads through "device" in its folder, which is not there yet.
struct UnopenedPort {
    // True when the open failed, as it must.
    bool tryToOpen()
    {
        if (!QFile::link(device, dir.filePath(QStringLiteral("com1"))))
            return false;
        port.setPortDirectory(dir.path());
        try {
            port.setPortOpen(true);
        } catch (const Failure &) {
            return true;
        }
        return false;
    }
    bool arrive(const PseudoTerminal &pty) const { return QFile::link(pty.slavePath(), device); }

    QTemporaryDir dir;
    QString device = dir.filePath(QStringLiteral("device"));
    SerialPortControl port;
};

// A port opened through "com1" in a folder of its own, on a terminal the test can take away.
struct LinkedPort {
    QTemporaryDir dir;
    std::unique_ptr<PseudoTerminal> pty = std::make_unique<PseudoTerminal>();
    SerialPortControl port;

    bool open()
    {
        if (!pty->open() || !pty->linkAs(dir.path(), QStringLiteral("com1")))
            return false;
        port.setPortDirectory(dir.path());
        port.setPortOpen(true);
        return port.portOpen();
    }
};

} // namespace

void tst_SerialPortControl::lineSettings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("default") << "9600,n,8,1" << true;
    QTest::newRow("custom speed") << "14400,n,8,1" << true;
    QTest::newRow("even, 7, 2") << "128000,e,7,2" << true;
    QTest::newRow("no speed") << ",n,8,1" << false;
    QTest::newRow("zero speed") << "0,n,8,1" << false;
    QTest::newRow("letters") << "fast,n,8,1" << false;
    QTest::newRow("bad parity") << "9600,x,8,1" << false;
    QTest::newRow("nine data bits") << "9600,n,9,1" << false;
    QTest::newRow("three stop bits") << "9600,n,8,3" << false;
    QTest::newRow("missing field") << "9600,n,8" << false;
}

void tst_SerialPortControl::lineSettings()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    SerialPortControl port;
    bool raised = false;
    try {
        port.setSettings(text);
    } catch (const Failure &) {
        raised = true;
    }
    QCOMPARE(raised, !accepted);
}

void tst_SerialPortControl::portNumberMapsToDevice()
{
    QTemporaryDir dir;
    SerialPortControl port;
    port.setPortDirectory(dir.path());
    QCOMPARE(port.devicePath(1), QStringLiteral("/dev/ttyS0"));
    QCOMPARE(port.devicePath(16), QStringLiteral("/dev/ttyS15"));
    QVERIFY(QFile::link(QStringLiteral("/nowhere"), dir.filePath(QStringLiteral("com2"))));
    QCOMPARE(port.devicePath(2), dir.filePath(QStringLiteral("com2")));
}

void tst_SerialPortControl::openFailuresAreRaised()
{
    QTemporaryDir dir;
    SerialPortControl port;
    port.setPortDirectory(dir.path());
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath("com1")));
    port.setCommPort(1);
    QVERIFY_THROWS_EXCEPTION(Failure, port.setPortOpen(true));
    QVERIFY(!port.portOpen());
    QVERIFY_THROWS_EXCEPTION(Failure, port.setCommPort(0));
    QVERIFY_THROWS_EXCEPTION(Failure, port.output("x"));
}

// Output past the transmit buffer fails; what was queued goes out whole.
void tst_SerialPortControl::transmitQueueIsBounded()
{
    QTemporaryDir dir;
    PseudoTerminal pty;
    QVERIFY(pty.open());
    QVERIFY(pty.linkAs(dir.path(), QStringLiteral("com1")));
    SerialPortControl port;
    port.setPortDirectory(dir.path());
    port.setOutBufferSize(100);
    port.setPortOpen(true);

    const QByteArray hundred(100, 'a');
    port.output(hundred);
    QVERIFY_THROWS_EXCEPTION(Failure, port.output("b"));
    port.flush();
    QTRY_COMPARE(pty.received(), hundred);
}

void tst_SerialPortControl::writerThatRefillsOnDrainGetsEverythingThrough_data()
{
    QTest::addColumn<int>("transmitBuffer");
    QTest::addColumn<int>("pauseMs");
    QTest::newRow("small buffer") << 512 << 0;
    QTest::newRow("small buffer, device pausing first") << 512 << 300;
    QTest::newRow("large buffer") << 32000 << 0;
    QTest::newRow("large buffer, device pausing first") << 32000 << 300;
}

// A writer that hands over as much as there is room for, and more each time the port has
// drained, gets every byte to the device in order, whether the device took a batch whole or
// in pieces.
void tst_SerialPortControl::writerThatRefillsOnDrainGetsEverythingThrough()
{
    QFETCH(int, transmitBuffer);
    QFETCH(int, pauseMs);
    LinkedPort linked;
    QVERIFY(linked.open());
    auto &[dir, pty, port] = linked;
    port.setOutBufferSize(transmitBuffer);
    const QByteArray load = bytePattern(2 * 1024 * 1024);
    qsizetype handedOver = 0;
    const auto handOver = [&] {
        const qsizetype room = port.outBufferSize() - port.outBufferCount();
        const qsizetype length = qMin(room, load.size() - handedOver);
        if (length <= 0)
            return;
        port.output(load.mid(handedOver, length));
        handedOver += length;
        port.flush();
    };
    connect(&port, &SerialPortControl::outputDrained, &port, handOver);
    pty->setReadingPaused(pauseMs > 0);
    QTimer::singleShot(pauseMs, pty.get(), [&pty] { pty->setReadingPaused(false); });

    handOver();
    QTRY_COMPARE_WITH_TIMEOUT(pty->received().size(), load.size(), 30000);
    QVERIFY(pty->received() == load);
}

// Closing the far side of the terminal makes the device vanish. The port still counts as
// open, output fails, and once a device is back at the same link bytes flow again.
void tst_SerialPortControl::vanishedDeviceIsReattached()
{
    LinkedPort linked;
    QVERIFY(linked.open());
    auto &[dir, pty, port] = linked;
    QSignalSpy attached(&port, &SerialPortControl::attachedChanged);

    pty.reset();
    QVERIFY(attached.wait(3000));
    QCOMPARE(attached.takeFirst().first().toBool(), false);
    QVERIFY(port.portOpen());
    QVERIFY_THROWS_EXCEPTION(Failure, port.output("lost"));

    PseudoTerminal replacement;
    QVERIFY(replacement.open());
    QVERIFY(replacement.linkAs(dir.path(), QStringLiteral("com1")));
    QVERIFY(attached.wait(3000));
    QCOMPARE(attached.takeFirst().first().toBool(), true);

    port.output("back");
    port.flush();
    QTRY_COMPARE(replacement.received(), QByteArray("back"));
    QSignalSpy received(&port, &SerialPortControl::onComm);
    replacement.send("again");
    QVERIFY(received.wait(3000));
    QCOMPARE(port.input(), QByteArray("again"));
}

// The link itself goes away with the device: while it is missing the port waits, never
// opening the machine's own port that the number would otherwise mean, and it returns to
// the device behind the link once the link is back.
void tst_SerialPortControl::lostDeviceComesBackOnlyAtItsLink()
{
    LinkedPort linked;
    QVERIFY(linked.open());
    auto &[dir, pty, port] = linked;
    QSignalSpy attached(&port, &SerialPortControl::attachedChanged);
    DeviceOpenWatch machinePorts(machineSerialPorts());

    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("com1"))));
    pty.reset();
    QVERIFY(attached.wait(3000));
    QCOMPARE(attached.takeFirst().first().toBool(), false);
    // Two attempts to re-attach fall in this wait.
    QVERIFY(!attached.wait(2500));
    QCOMPARE(machinePorts.takeOpenCount(), 0);

    PseudoTerminal replacement;
    QVERIFY(replacement.open());
    QVERIFY(replacement.linkAs(dir.path(), QStringLiteral("com1")));
    QVERIFY(attached.wait(3000));
    QCOMPARE(attached.takeFirst().first().toBool(), true);
    port.output("back at com1");
    port.flush();
    QTRY_COMPARE(replacement.received(), QByteArray("back at com1"));
    QCOMPARE(machinePorts.takeOpenCount(), 0);
}

// The device goes before the port has noticed: the batch handed to it is a failed output.
void tst_SerialPortControl::batchForVanishedDeviceFails()
{
    LinkedPort linked;
    QVERIFY(linked.open());
    auto &[dir, pty, port] = linked;
    QSignalSpy attached(&port, &SerialPortControl::attachedChanged);

    port.output("lost on the way");
    pty.reset();
    QVERIFY_THROWS_EXCEPTION(Failure, port.flush());
    QVERIFY(attached.wait(3000));
    QCOMPARE(attached.first().first().toBool(), false);
    QCOMPARE(port.outBufferCount(), 0);
}

// A port whose link leads nowhere yet is tried again at that link, never at the fallback,
// and counts as closed until its device is there.
void tst_SerialPortControl::failedOpenIsRetriedAtItsOwnPath()
{
    UnopenedPort unopened;
    DeviceOpenWatch machinePorts(machineSerialPorts());
    QVERIFY(unopened.tryToOpen());
    SerialPortControl &port = unopened.port;
    QSignalSpy opened(&port, &SerialPortControl::openedLate);
    QSignalSpy attached(&port, &SerialPortControl::attachedChanged);
    QVERIFY(!port.portOpen());
    QVERIFY(port.openPending());
    QVERIFY_THROWS_EXCEPTION(Failure, port.output("nowhere to go"));

    // Two attempts fall in this wait.
    QVERIFY(!opened.wait(2500));
    PseudoTerminal pty;
    QVERIFY(pty.open());
    QVERIFY(unopened.arrive(pty));
    QVERIFY(opened.wait(3000));
    QVERIFY(port.portOpen());
    QVERIFY(!port.openPending());
    QCOMPARE(attached.size(), 0);
    port.output("opened late");
    port.flush();
    QTRY_COMPARE(pty.received(), QByteArray("opened late"));
    QCOMPARE(machinePorts.takeOpenCount(), 0);
}

// A port closed before its device came is not opened behind the caller.
void tst_SerialPortControl::closingEndsTheRetries()
{
    UnopenedPort unopened;
    QVERIFY(unopened.tryToOpen());
    SerialPortControl &port = unopened.port;
    QSignalSpy opened(&port, &SerialPortControl::openedLate);
    port.setPortOpen(false);
    QVERIFY(!port.openPending());

    PseudoTerminal pty;
    QVERIFY(pty.open());
    DeviceOpenWatch watch({pty.slavePath()});
    QVERIFY(unopened.arrive(pty));
    QVERIFY(!opened.wait(2500));
    QCOMPARE(watch.takeOpenCount(), 0);
    QVERIFY(!port.portOpen());
}

QTEST_GUILESS_MAIN(tst_SerialPortControl)
#include "tst_serialportcontrol.moc"
