#include "BridgeFixture.h"
#include "bridge/Variables.h"

#include <QFile>
#include <QLabel>
#include <QTest>

using Variables::Settings;

class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void appPathGetsOneSeparator_data();
    void appPathGetsOneSeparator();
    void defaultsOpenPortOneAndConnect();
    void storedSpeedIsUsedUnchanged();
    void serialFailureReportsPortAndSkipsConnection();
    void shutdownWritesConfigAndClosesOtherWindows();
    void shutdownRunsOnce();
};

void tst_Startup::appPathGetsOneSeparator_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("appPath");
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
    QCOMPARE(Variables::resolveAppPath(directory), appPath);
}

// With no stored port, speed or AutoConnect, port 1 opens at 9600 and the first connection
// is made anyway.
void tst_Startup::defaultsOpenPortOneAndConnect()
{
    BridgeFixture f;
    frmMain &w = f.load();
    QCOMPARE(Settings.AppPath, f.folder() + "/");
    QVERIFY(w.MSComm1.portOpen());
    QCOMPARE(w.MSComm1.commPort(), 1);
    QCOMPARE(w.MSComm1.lineSettings(), QStringLiteral("9600,n,8,1"));
    QCOMPARE(Settings.AutoConnect, FlagFalse);
    QVERIFY(f.waitForConnected());
    QVERIFY(f.boxes.isEmpty());
    QCOMPARE(w.lblConnect->text(), QStringLiteral("Connected to Server Module"));
}

void tst_Startup::storedSpeedIsUsedUnchanged()
{
    BridgeFixture f;
    f.writeConfig({QStringLiteral("Baud Rate=115200")});
    frmMain &w = f.load();
    QVERIFY(w.MSComm1.portOpen());
    QCOMPARE(w.MSComm1.lineSettings(), QStringLiteral("115200,n,8,1"));
}

void tst_Startup::serialFailureReportsPortAndSkipsConnection()
{
    BridgeFixture f;
    f.writeConfig({QStringLiteral("Comm Port=3")});
    QFile::link(f.dir.filePath(QStringLiteral("missing-device")), f.dir.filePath("com3"));
    frmMain &w = f.load();

    QCOMPARE(f.boxes.size(), 1);
    const MessageBox::Shown &box = f.boxes.first();
    QCOMPARE(box.title, QStringLiteral("Serial Error"));
    QCOMPARE(box.icon, MessageBox::Icon::Critical);
    QCOMPARE(box.text, QStringLiteral("Error opening Serial Port.  Com 3 may not exist or is "
                                      "already in use.\rPlease verify this port is available "
                                      "and restart the Server Module\ror select another port "
                                      "from the setup screen."));
    QVERIFY(!w.MSComm1.portOpen());
    QCOMPARE(w.lblConnect->text(), QStringLiteral("Not Connected"));
    QVERIFY(!f.server.waitForNewConnection(200));
}

void tst_Startup::shutdownWritesConfigAndClosesOtherWindows()
{
    BridgeFixture f;
    f.writeConfig({QStringLiteral("Comm Port=9")});
    QFile::link(f.dir.filePath(QStringLiteral("missing-device")), f.dir.filePath("com9"));
    frmMain &w = f.load();
    QVERIFY(!f.boxes.isEmpty());
    QFile::remove(f.dir.filePath(QStringLiteral("velkbrix.ini")));

    QWidget other;
    other.show();
    w.show();
    w.mnuExit->trigger();

    QVERIFY(!other.isVisible());
    QFile written(f.dir.filePath(QStringLiteral("velkbrix.ini")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll().contains("Comm Port=9\r\n"));
}

// A second close, from a second stop request for instance, writes nothing more, and no
// poll tick comes after shut-down.
void tst_Startup::shutdownRunsOnce()
{
    BridgeFixture f;
    frmMain &w = f.load();
    const QString path = f.dir.filePath(QStringLiteral("velkbrix.ini"));
    w.show();
    w.close();
    QVERIFY(w.isUnloaded());
    QVERIFY(!w.tmrPoll.isActive());
    QVERIFY(QFile::remove(path));

    w.close();
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
