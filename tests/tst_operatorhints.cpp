/*
 * Checks OperatorHints::withoutSetupScreen, which turns the text of an error box into advice for
 * an operator who has no setup screen. The serial-port box and the IP-port box each get a hint
 * that names files inside the given folder. Any other text, including empty text and text that
 * only mentions the setup screen, gives an empty string.
 */
#include "system/OperatorHints.h"

#include <QTest>

namespace
{

const QString Folder = QStringLiteral("/var/lib/velkbrix/switcher1/");

// Builds the serial-port box for a given port number, with its sentences joined by carriage
// returns.
QString serialBox(int commPort)
{
    return QStringLiteral("Error opening Serial Port.  Com %1 may not exist or is already in "
                          "use.\rPlease verify this port is available and restart the Server "
                          "Module\ror select another port from the setup screen.")
        .arg(commPort);
}

const QString ServerBox = QStringLiteral(
    "Error opening IP Port.  Port 1260 may already be in use.\rPlease verify this IP Port is "
    "available and restart the Server Module\ror select another IP Port from the setup screen.");

} // namespace

class tst_OperatorHints : public QObject
{
    Q_OBJECT

private slots:
    void withoutSetupScreen_data();
    void withoutSetupScreen();
};

void tst_OperatorHints::withoutSetupScreen_data()
{
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("commPort");
    QTest::addColumn<QString>("hint");

    // Each hint starts with a space, and the folder is joined to file names as given, so the
    // folders in these rows end with a slash.
    QTest::newRow("serial port 1")
        << serialBox(1) << Folder << 1
        << " Without a setup screen: point the link /var/lib/velkbrix/switcher1/com1 at the "
           "serial device (it is opened within a second), or stop the program, set Comm Port in "
           "/var/lib/velkbrix/switcher1/velkbrix.ini and start it again.";
    // The comm port reaches both the box and the link name com12, and the folder is taken from the
    // argument rather than being fixed.
    QTest::newRow("serial port 12 in another folder")
        << serialBox(12) << QStringLiteral("/home/u/.local/share/velkbrix/") << 12
        << " Without a setup screen: point the link /home/u/.local/share/velkbrix/com12 at the "
           "serial device (it is opened within a second), or stop the program, set Comm Port in "
           "/home/u/.local/share/velkbrix/velkbrix.ini and start it again.";
    // The server hint ignores the comm port and points only at the IP settings in velkbrix.ini.
    QTest::newRow("server") << ServerBox << Folder << 1
                            << " Without a setup screen: stop the program, set Server IP Address "
                               "and Server IP Port in /var/lib/velkbrix/switcher1/velkbrix.ini "
                               "and start it again.";
    QTest::newRow("another box") << QStringLiteral("Not connected to the server.") << Folder << 1
                                 << QString();
    // Containing the setup-screen sentence is not enough to get a hint.
    QTest::newRow("setup screen named elsewhere in the text")
        << QStringLiteral("or select another port from the setup screen. Then wait.") << Folder << 1
        << QString();
    QTest::newRow("empty box") << QString() << Folder << 1 << QString();
}

void tst_OperatorHints::withoutSetupScreen()
{
    QFETCH(QString, boxText);
    QFETCH(QString, folder);
    QFETCH(int, commPort);
    QFETCH(QString, hint);

    QCOMPARE(OperatorHints::withoutSetupScreen(boxText, folder, commPort), hint);
}

QTEST_GUILESS_MAIN(tst_OperatorHints)
#include "tst_operatorhints.moc"
