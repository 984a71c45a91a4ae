/*
 * Starts a Bridge through BridgeFixture and checks what start-up and shut-down leave behind. It
 * covers the application path, the serial port's number and line settings, the first server
 * connection, the error box for a port that cannot open, and the configuration file written on
 * unload. resolveAppPath is tested on its own with a data table. The other tests load the bridge
 * from the fixture's folder, sometimes after first writing a config or a link to a device that is
 * not there.
 */
#include "BridgeFixture.h"
#include "bridge/AppPath.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void appPathGetsOneSeparator_data();
    void appPathGetsOneSeparator();
    void defaultsOpenPortOneAndConnect();
    void storedSpeedIsUsedUnchanged();
    void serialFailureReportsPortAndSkipsConnection();
    void shutdownWritesConfig();
    void shutdownRunsOnce();
};

void tst_Startup::appPathGetsOneSeparator_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("appPath");
    // The root already ends in a separator, so none is added.
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("folder") << "/opt/velk"
                            << "/opt/velk/";
    QTest::newRow("already ends") << "/opt/velk/"
                                  << "/opt/velk/";
}

void tst_Startup::appPathGetsOneSeparator()
{
    QFETCH(QString, directory);
    QFETCH(QString, appPath);
    QCOMPARE(resolveAppPath(directory), appPath);
}

// With no stored port, speed or AutoConnect, port 1 opens at 9600 and the first connection
// is made anyway.
void tst_Startup::defaultsOpenPortOneAndConnect()
{
    BridgeFixture f;
    QSignalSpy starting(f.bridge.get(), &Bridge::starting);
    Bridge &b = f.load();
    QCOMPARE(starting.size(), 1);
    QCOMPARE(b.appPath(), f.folder() + "/");
    QVERIFY(b.MSComm1.portOpen());
    QCOMPARE(b.MSComm1.commPort(), 1);
    QCOMPARE(b.MSComm1.lineSettings(), QStringLiteral("9600,n,8,1"));
    // The stored flag stays false even though the first connection is made.
    QCOMPARE(b.settings().AutoConnect, FlagFalse);
    QVERIFY(f.waitForConnected());
    QVERIFY(f.boxes.isEmpty());
    // Exactly one connection state was reported, and it was connected.
    QCOMPARE(f.connectionStates, QList<bool>{true});
}

void tst_Startup::storedSpeedIsUsedUnchanged()
{
    BridgeFixture f;
    f.writeConfig({QStringLiteral("Baud Rate=115200")});
    Bridge &b = f.load();
    QVERIFY(b.MSComm1.portOpen());
    QCOMPARE(b.MSComm1.lineSettings(), QStringLiteral("115200,n,8,1"));
}

void tst_Startup::serialFailureReportsPortAndSkipsConnection()
{
    BridgeFixture f;
    f.writeConfig({QStringLiteral("Comm Port=3")});
    // com3 links to a file that does not exist, so opening port 3 fails.
    QFile::link(f.dir.filePath(QStringLiteral("missing-device")), f.dir.filePath("com3"));
    Bridge &b = f.load();

    QCOMPARE(f.boxes.size(), 1);
    const MessageRequest &box = f.boxes.first();
    QCOMPARE(box.title, QStringLiteral("Serial Error"));
    QCOMPARE(box.icon, MessageRequest::Icon::Critical);
    // Lines in the box text are separated by carriage returns.
    QCOMPARE(box.text, QStringLiteral("Error opening Serial Port.  Com 3 may not exist or is "
                                      "already in use.\rPlease verify this port is available "
                                      "and restart the Server Module\ror select another port "
                                      "from the setup screen."));
    QVERIFY(!b.MSComm1.portOpen());
    QVERIFY(!b.isConnected());
    // Nothing connects to the test server, because the failed port skips the connection.
    QVERIFY(!f.server.waitForNewConnection(200));
}

void tst_Startup::shutdownWritesConfig()
{
    BridgeFixture f;
    f.writeConfig({QStringLiteral("Comm Port=9")});
    QFile::link(f.dir.filePath(QStringLiteral("missing-device")), f.dir.filePath("com9"));
    Bridge &b = f.load();
    QVERIFY(!f.boxes.isEmpty());
    // Removed before unload, so any file found afterwards was written by Form_Unload.
    QFile::remove(f.dir.filePath(QStringLiteral("velkbrix.ini")));

    b.Form_Unload();

    QFile written(f.dir.filePath(QStringLiteral("velkbrix.ini")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Entries end in a carriage return and a line feed.
    QVERIFY(written.readAll().contains("Comm Port=9\r\n"));
}

// A second stop request writes nothing more, and no poll tick comes after shut-down.
void tst_Startup::shutdownRunsOnce()
{
    BridgeFixture f;
    Bridge &b = f.load();
    const QString path = f.dir.filePath(QStringLiteral("velkbrix.ini"));
    b.Form_Unload();
    QVERIFY(b.isUnloaded());
    QVERIFY(!b.tmrPoll.isActive());
    // With the file gone, a second unload that wrote the config would bring it back.
    QVERIFY(QFile::remove(path));

    b.Form_Unload();
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(tst_Startup)
#include "tst_startup.moc"
