/*
 * Tests the main window as a view and controller of the bridge. Most tests emit the bridge's
 * signals (connectionChanged, serialActivity, networkActivity, messageBox) straight from the test
 * and read the labels, lamps, lamp timers and menu captions that result. Others trigger Connect,
 * Exit or close and check the bridge and the settings file afterwards. Each test builds its own
 * WindowFixture, and only those that call load() start the bridge.
 */
#include "WindowFixture.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

// Registers the icon enum so it can serve as a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(MessageRequest::Icon)

// The main window as a view of the bridge: what it shows for each thing the bridge
// reports, and what it asks of the bridge for each command.
class tst_frmMain : public QObject
{
    Q_OBJECT

private slots:
    void startDark();
    void connectionStateIsShown_data();
    void connectionStateIsShown();
    void activityLightsItsLamp_data();
    void activityLightsItsLamp();
    void requestedBoxIsShown_data();
    void requestedBoxIsShown();
    void offTimersAreOneShots();
    void enablingRunningTimerKeepsItsInterval();
    void connectItemAsksTheBridge();
    void exitShutsDownTheBridgeAndClosesOtherWindows();
    void shutdownRunsOnce();
};

void tst_frmMain::startDark()
{
    WindowFixture f;
    frmMain &w = f.window;
    // Before anything is loaded, all three lamps show the Off colour.
    for (const Indicator *lamp : {w.shpStatus, w.shpSerial, w.shpIP})
        QCOMPARE(lamp->fillColor(), Indicator::Off);
    QCOMPARE(w.lblConnect->text(), QStringLiteral("Not Connected"));
    QCOMPARE(w.lblSerial->text(), QStringLiteral("Serial Message"));
    QCOMPARE(w.lblIPMessage->text(), QStringLiteral("TCP/IP Message"));
    QCOMPARE(w.mnuConnect->text(), QStringLiteral("&Connect"));
    // The serial lamp's off timer runs 1000 ms and the network lamp's runs 250 ms.
    QCOMPARE(w.tmrSerial.interval(), 1000);
    QCOMPARE(w.tmrServerLED.interval(), 250);
}

void tst_frmMain::connectionStateIsShown_data()
{
    QTest::addColumn<QList<bool>>("reported");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("lit");
    QTest::addColumn<QString>("caption");
    // Each row lists the states reported, in order, and only the last one counts. The "lost" row
    // (true, then false) must therefore look exactly like never having connected.
    QTest::newRow("connected") << QList<bool>{true} << "Connected to Server Module" << true
                               << "&Disconnect";
    QTest::newRow("lost") << QList<bool>{true, false} << "Not Connected" << false << "&Connect";
    QTest::newRow("not connected") << QList<bool>{false} << "Not Connected" << false << "&Connect";
}

void tst_frmMain::connectionStateIsShown()
{
    QFETCH(QList<bool>, reported);
    QFETCH(QString, label);
    QFETCH(bool, lit);
    QFETCH(QString, caption);
    WindowFixture f;
    for (bool connected : reported)
        emit f.bridge->connectionChanged(connected);
    QCOMPARE(f.window.lblConnect->text(), label);
    QCOMPARE(f.window.shpStatus->isLit(), lit);
    QCOMPARE(f.window.mnuConnect->text(), caption);
}

void tst_frmMain::activityLightsItsLamp_data()
{
    QTest::addColumn<bool>("serial");
    QTest::newRow("serial") << true;
    QTest::newRow("network") << false;
}

void tst_frmMain::activityLightsItsLamp()
{
    QFETCH(bool, serial);
    WindowFixture f;
    frmMain &w = f.window;
    // Running both timer handlers first leaves the lamps dark and the timers stopped. Whatever is
    // lit or running afterwards comes from the one signal emitted.
    w.tmrSerial_Timer();
    w.tmrServerLED_Timer();
    if (serial)
        emit f.bridge->serialActivity();
    else
        emit f.bridge->networkActivity();
    // Each activity signal lights only its own lamp and starts only that lamp's off timer.
    QCOMPARE(w.shpSerial->isLit(), serial);
    QCOMPARE(w.tmrSerial.isActive(), serial);
    QCOMPARE(w.shpIP->isLit(), !serial);
    QCOMPARE(w.tmrServerLED.isActive(), !serial);
}

void tst_frmMain::requestedBoxIsShown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<MessageRequest::Icon>("icon");
    QTest::addColumn<QString>("shownText");
    QTest::addColumn<QMessageBox::Icon>("shownIcon");
    QTest::newRow("plain") << "Unable to connect to remote host"
                           << "BRIXServer" << MessageRequest::Icon::None
                           << "Unable to connect to remote host" << QMessageBox::NoIcon;
    // In this row the carriage return in the requested text becomes a newline in the shown box,
    // and Critical maps to QMessageBox::Critical.
    QTest::newRow("critical, lines")
        << "Error opening IP Port.\rPlease verify"
        << "IP Error" << MessageRequest::Icon::Critical << "Error opening IP Port.\nPlease verify"
        << QMessageBox::Critical;
}

// The box the bridge asks for is shown while the bridge waits, with one OK button; its
// detail stays out of it.
void tst_frmMain::requestedBoxIsShown()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(MessageRequest::Icon, icon);
    QFETCH(QString, shownText);
    QFETCH(QMessageBox::Icon, shownIcon);
    WindowFixture f;
    // The fourth member is the detail text. shownText contains none of it, so the comparison below
    // proves the box leaves it out.
    const MessageRequest request{text, title, icon, QStringLiteral("the system's reason")};
    emit f.bridge->messageBox(request);
    // The fixture collects each requested box. Exactly one must arrive, with its text unchanged.
    QCOMPARE(f.shownBoxes.size(), 1);
    QCOMPARE(f.shownBoxes.first().text, text);

    // MessageBox::make builds the box that would be shown, so its text, title, icon and single Ok
    // button can be checked without running it modally.
    const auto box = MessageBox::make(request);
    QCOMPARE(box->text(), shownText);
    QCOMPARE(box->windowTitle(), title);
    QCOMPARE(box->icon(), shownIcon);
    QCOMPARE(box->standardButtons(), QMessageBox::Ok);
}

void tst_frmMain::offTimersAreOneShots()
{
    WindowFixture f;
    // With polling stopped, nothing relights a lamp while the test waits for both lamps to go
    // dark.
    f.bridge->tmrPoll.stop();
    frmMain &w = f.window;
    w.lightSerialIndicator();
    w.lightNetworkIndicator();
    QVERIFY(w.shpSerial->isLit() && w.shpIP->isLit());

    QSignalSpy serialTicks(&w.tmrSerial, &QTimer::timeout);
    QSignalSpy networkTicks(&w.tmrServerLED, &QTimer::timeout);
    // Both lamps must go dark within 3 s and leave their timers stopped. The extra 1.2 s wait is
    // longer than the 1000 ms serial interval, so each timer can be seen to have fired exactly
    // once.
    QTRY_VERIFY_WITH_TIMEOUT(!w.shpSerial->isLit() && !w.shpIP->isLit(), 3000);
    QVERIFY(!w.tmrSerial.isActive());
    QVERIFY(!w.tmrServerLED.isActive());
    QTest::qWait(1200);
    QCOMPARE(serialTicks.size(), 1);
    QCOMPARE(networkTicks.size(), 1);
}

// Under continuous activity the lamp still goes dark one interval after it was first lit.
void tst_frmMain::enablingRunningTimerKeepsItsInterval()
{
    WindowFixture f;
    frmMain &w = f.window;
    // Starts from a dark lamp with a stopped timer.
    w.tmrServerLED_Timer();
    QElapsedTimer clock;
    clock.start();
    w.lightNetworkIndicator();
    const int firstRemaining = w.tmrServerLED.remainingTime();
    // Waits until more than 50 ms of the 250 ms interval have passed, then lights the lamp again.
    // A restart would push the remaining time back up, so it must be no more than before, and the
    // lamp still goes dark within a second.
    QTRY_VERIFY_WITH_TIMEOUT(w.tmrServerLED.remainingTime() < firstRemaining - 50, 1000);
    const int remaining = w.tmrServerLED.remainingTime();
    w.lightNetworkIndicator();
    QVERIFY(w.tmrServerLED.remainingTime() <= remaining);
    QTRY_VERIFY_WITH_TIMEOUT(!w.shpIP->isLit(), 1000);
}

// The item disconnects a connected bridge and connects an unconnected one.
void tst_frmMain::connectItemAsksTheBridge()
{
    WindowFixture f;
    f.load();
    QVERIFY(f.waitForConnected());
    QCOMPARE(f.window.mnuConnect->text(), QStringLiteral("&Disconnect"));

    // While connected, the item disconnects at once. isConnected and the caption change before the
    // event loop runs, and the peer sees the close later.
    f.window.mnuConnect->trigger();
    QVERIFY(!f.bridge->isConnected());
    QCOMPARE(f.window.mnuConnect->text(), QStringLiteral("&Connect"));
    QTRY_COMPARE(f.peer->state(), QAbstractSocket::UnconnectedState);

    f.window.mnuConnect->trigger();
    // Triggering again must open a new connection to the fixture's server, after which the caption
    // turns back to Disconnect.
    QVERIFY(f.server.waitForNewConnection(5000));
    QTRY_COMPARE(f.window.mnuConnect->text(), QStringLiteral("&Disconnect"));
}

void tst_frmMain::exitShutsDownTheBridgeAndClosesOtherWindows()
{
    WindowFixture f;
    // Comm Port 9 is stored, and com9 is a link to a device that does not exist, so loading
    // requests exactly one box for the failed open.
    f.writeConfig({QStringLiteral("Comm Port=9")});
    QFile::link(f.dir.filePath(QStringLiteral("missing-device")), f.dir.filePath("com9"));
    f.load();
    QCOMPARE(f.shownBoxes.size(), 1);
    // Removing the ini file means any file found after Exit must have been written by the
    // shutdown.
    QFile::remove(f.dir.filePath(QStringLiteral("velkbrix.ini")));

    QWidget other;
    other.show();
    f.window.show();
    f.window.mnuExit->trigger();

    // Exit unloads the bridge, hides the other top-level window and writes the settings with CRLF
    // line ends, the stored Comm Port=9 among them.
    QVERIFY(f.bridge->isUnloaded());
    QVERIFY(!other.isVisible());
    QFile written(f.dir.filePath(QStringLiteral("velkbrix.ini")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll().contains("Comm Port=9\r\n"));
}

// A second close, from a second stop request for instance, writes nothing more.
void tst_frmMain::shutdownRunsOnce()
{
    WindowFixture f;
    f.load();
    const QString path = f.dir.filePath(QStringLiteral("velkbrix.ini"));
    f.window.show();
    f.window.close();
    QVERIFY(f.bridge->isUnloaded());
    // The first close wrote the file. Removing it means a file present after the second close
    // would show a second write.
    QVERIFY(QFile::remove(path));

    f.window.close();
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(tst_frmMain)
#include "tst_frmmain.moc"
