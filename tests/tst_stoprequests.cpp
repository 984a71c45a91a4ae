#include "BridgeProcess.h"
#include "FileWrites.h"
#include "Keyboard.h"
#include "PseudoTerminal.h"
#include "TopLevelWindows.h"
#include "VirtualDisplay.h"
#include "system/ShutdownSignals.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTest>
#include <QWidget>

#include <csignal>

namespace
{

QByteArray config(const QByteArray &ipPort = "1260")
{
    return "CONFIGURATION\r\nComm Port=1\r\nBaud Rate=9600\r\nServer IP Address=127.0.0.1\r\n"
           "Server IP Port=" +
           ipPort + "\r\nAuto Connect=No\r\nSend on Connect=No\r\nSend String=\r\n";
}

// A window that counts how often it is asked to close.
class CloseCounter : public QWidget
{
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        event->accept();
    }
};

// Whether the process catches, or ignores, a signal, from the masks in /proc/PID/status.
bool signalInMask(qint64 pid, const QByteArray &mask, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(mask + ':')) {
            const quint64 bits = line.mid(mask.size() + 1).trimmed().toULongLong(nullptr, 16);
            return (bits >> (signal - 1)) & 1;
        }
    }
    return false;
}

bool startOffscreen(BridgeProcess &bridge, PseudoTerminal &pty)
{
    if (!pty.open() || !pty.linkAs(bridge.folder(), QStringLiteral("com1")) || !bridge.start())
        return false;
    // The start-up line comes after the signals are caught.
    return QTest::qWaitFor([&] { return bridge.standardError().contains("velkbrix Version"); });
}

const QString MainTitle = QStringLiteral("VELK Serial to IP");
const QString SetupTitle = QStringLiteral("Setup");

// Waits until the windows on screen are as asked.
template <typename Condition> bool waitForShown(TopLevelWindows &windows, Condition condition)
{
    return QTest::qWaitFor([&] {
        windows.update();
        return condition(windows.shownTitles());
    });
}

// File > Setup from the keyboard, leaving the keyboard with the dialog.
bool openSetup(TopLevelWindows &windows, Keyboard &keyboard)
{
    // The menu, a window without a title, is open before the key that picks from it.
    const auto menuOpen = [](const QStringList &shown) { return shown.contains(QString()); };
    const auto setupOpen = [](const QStringList &shown) {
        return shown.contains(SetupTitle) && !shown.contains(QString());
    };
    return keyboard.focus(MainTitle) && keyboard.press({QStringLiteral("alt+f")}) &&
           waitForShown(windows, menuOpen) && keyboard.press({QStringLiteral("s")}) &&
           waitForShown(windows, setupOpen) && keyboard.focus(SetupTitle);
}

// Ok's mnemonic clicks it a moment later, as a click would look; the dialog is gone after it.
bool pressOk(TopLevelWindows &windows, Keyboard &keyboard)
{
    return keyboard.press({QStringLiteral("alt+o")}) &&
           waitForShown(windows,
                        [](const QStringList &shown) { return !shown.contains(SetupTitle); });
}

} // namespace

class tst_StopRequests : public QObject
{
    Q_OBJECT

private slots:
    void stopDuringStartupBox_data();
    void stopDuringStartupBox();
    void stopOffscreen_data();
    void stopOffscreen();
    void hangupIgnoredUnderNohup();
    void setupOkSurvivesKill_data();
    void setupOkSurvivesKill();
    void signalStormNeverBlocks();
    void quitRequestClosesHiddenWindow();
};

void tst_StopRequests::stopDuringStartupBox_data()
{
    QTest::addColumn<bool>("deviceMissing");
    QTest::addColumn<QByteArray>("configuration");
    QTest::addColumn<QString>("boxTitle");
    QTest::addColumn<int>("signal");

    // A port beyond 65535 is refused at once by the socket layer, which brings the box.
    const struct {
        const char *name;
        bool deviceMissing;
        QByteArray configuration;
        QString boxTitle;
    } boxes[] = {
        {"Serial Error", true, config("1260"), QStringLiteral("Serial Error")},
        {"Unable to connect", false, config("70000"), QStringLiteral("BRIXServer")},
    };
    const std::pair<const char *, int> signals_[] = {
        {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const auto &box : boxes) {
        for (const auto &[signalName, signal] : signals_) {
            QTest::addRow("%s, %s", box.name, signalName)
                << box.deviceMissing << box.configuration << box.boxTitle << signal;
        }
    }
}

// On a real display the box waits for the operator before the event loop runs. The stop
// must end the program from there: at once, with one write, and without showing the window.
void tst_StopRequests::stopDuringStartupBox()
{
    QFETCH(bool, deviceMissing);
    QFETCH(QByteArray, configuration);
    QFETCH(QString, boxTitle);
    QFETCH(int, signal);

    if (!VirtualDisplay::isInstalled())
        QSKIP("needs Xvfb (scripts/install-deps installs it)");
    VirtualDisplay display;
    QVERIFY(display.start());
    BridgeProcess bridge;
    PseudoTerminal pty;
    bridge.writeConfig(configuration);
    const QString com1 = bridge.folder() + QStringLiteral("/com1");
    if (deviceMissing)
        QVERIFY(QFile::link(bridge.folder() + QStringLiteral("/no-such-device"), com1));
    else
        QVERIFY(pty.open() && pty.linkAs(bridge.folder(), QStringLiteral("com1")));
    FileWrites writes(bridge.folder(), QStringLiteral("velkbrix.ini"));
    QVERIFY(writes.isWatching());
    TopLevelWindows windows(display.name());
    QVERIFY(windows.isWatching());

    QVERIFY(bridge.start(BridgeProcess::displayEnvironment(display.name())));
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     windows.update();
                     return !windows.mappedTitles().isEmpty();
                 },
                 10000),
             bridge.standardError().constData());
    QCOMPARE(windows.mappedTitles(), QStringList{boxTitle});
    QCOMPARE(writes.count(), 0);

    QCOMPARE(bridge.stop(signal, 2000), 0);
    QVERIFY(QTest::qWaitFor([&] {
        windows.update();
        return windows.allGone();
    }));
    QCOMPARE(windows.mappedTitles(), QStringList{boxTitle});
    QCOMPARE(writes.count(), 1);
    QCOMPARE(bridge.readConfig(), configuration);
}

void tst_StopRequests::stopOffscreen_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP, its terminal closed") << int(SIGHUP);
}

void tst_StopRequests::stopOffscreen()
{
    QFETCH(int, signal);
    BridgeProcess bridge;
    PseudoTerminal pty;
    bridge.writeConfig(config());
    FileWrites writes(bridge.folder(), QStringLiteral("velkbrix.ini"));
    QVERIFY(writes.isWatching());
    QVERIFY2(startOffscreen(bridge, pty), bridge.standardError().constData());

    QCOMPARE(bridge.stop(signal, 2000), 0);
    QCOMPARE(writes.count(), 1);
    QCOMPARE(bridge.readConfig(), config());
}

// Started to outlive its terminal, the program leaves the hang-up ignored.
void tst_StopRequests::hangupIgnoredUnderNohup()
{
    BridgeProcess bridge;
    PseudoTerminal pty;
    bridge.writeConfig(config());
    bridge.setLauncher({QStringLiteral("nohup")});
    QVERIFY2(startOffscreen(bridge, pty), bridge.standardError().constData());

    QVERIFY(signalInMask(bridge.processId(), "SigCgt", SIGTERM));
    QVERIFY(signalInMask(bridge.processId(), "SigIgn", SIGHUP));
    QVERIFY(!signalInMask(bridge.processId(), "SigCgt", SIGHUP));
    QCOMPARE(bridge.terminate(2000), 0);
}

void tst_StopRequests::setupOkSurvivesKill_data()
{
    QTest::addColumn<QString>("newPort");
    QTest::addColumn<int>("expectedWrites");
    QTest::newRow("server port changed") << QStringLiteral("2345") << 1;
    QTest::newRow("nothing changed") << QString() << 0;
}

// Settings changed through Setup are on disk at once: a kill (or a power cut) right after Ok
// keeps them. An Ok that changed nothing writes nothing.
void tst_StopRequests::setupOkSurvivesKill()
{
    QFETCH(QString, newPort);
    QFETCH(int, expectedWrites);

    if (!VirtualDisplay::isInstalled() || !Keyboard::isInstalled())
        QSKIP("needs Xvfb and xdotool (scripts/install-deps installs them)");
    VirtualDisplay display;
    QVERIFY(display.start());
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QByteArray before = config(QByteArray::number(server.serverPort()));
    BridgeProcess bridge;
    PseudoTerminal pty;
    bridge.writeConfig(before);
    QVERIFY(pty.open() && pty.linkAs(bridge.folder(), QStringLiteral("com1")));
    FileWrites writes(bridge.folder(), QStringLiteral("velkbrix.ini"));
    QVERIFY(writes.isWatching());
    TopLevelWindows windows(display.name());
    QVERIFY(windows.isWatching());
    Keyboard keyboard(display.name());
    QVERIFY(bridge.start(BridgeProcess::displayEnvironment(display.name())));
    QVERIFY2(
        waitForShown(windows, [](const QStringList &shown) { return shown.contains(MainTitle); }),
        bridge.standardError().constData());

    QVERIFY(openSetup(windows, keyboard));
    if (!newPort.isEmpty()) {
        // From Ok, past Cancel, to the server port, whose text the focus selects.
        QVERIFY(keyboard.press({QStringLiteral("Tab"), QStringLiteral("Tab")}));
        QVERIFY(keyboard.type(newPort));
    }
    QVERIFY(pressOk(windows, keyboard));
    // Setup opening again shows that Ok has been handled to its end.
    QVERIFY(openSetup(windows, keyboard));
    bridge.stop(SIGKILL, 5000);

    QCOMPARE(writes.count(), expectedWrites);
    QCOMPARE(bridge.readConfig(), newPort.isEmpty() ? before : config(newPort.toLatin1()));
}

// Each signal writes a byte from the handler; far more signals than the pipe holds must
// neither block the handler nor close the window more than once.
void tst_StopRequests::signalStormNeverBlocks()
{
    ShutdownSignals::catchSignals();
    QObject context;
    int stops = 0;
    ShutdownSignals::stopOnRequest(&context, [&stops] { ++stops; });
    for (int i = 0; i < 100000; ++i)
        std::raise(i % 2 ? SIGTERM : SIGINT);

    QTRY_COMPARE(stops, 1);
    QTest::qWait(100);
    QCOMPARE(stops, 1);
}

// The session's quit at logout reaches the main window even while a start-up box keeps it
// hidden; Qt by itself closes only visible windows.
void tst_StopRequests::quitRequestClosesHiddenWindow()
{
    CloseCounter window;
    ShutdownSignals::stopOnRequest(&window, [&window] { window.close(); });
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    QCOMPARE(window.closes, 1);
}

QTEST_MAIN(tst_StopRequests)
#include "tst_stoprequests.moc"
