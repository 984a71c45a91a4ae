#include "BridgeProcess.h"
#include "DeviceOpenWatch.h"
#include "FileBytes.h"
#include "PseudoTerminal.h"
#include "system/CommandLine.h"

#include <QDir>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace
{

// A folder as the program finds it: a configuration naming a listener of its own and a
// terminal linked as com1. What the program opens, connects to or writes shows which
// folder it took for its own.
class Site
{
public:
    bool prepare(const QString &path)
    {
        folder = path;
        if (!server.listen(QHostAddress::LocalHost) || !pty.open() ||
            !pty.linkAs(folder, QStringLiteral("com1")))
            return false;
        watch = std::make_unique<DeviceOpenWatch>(QStringList{pty.slavePath()});
        return writeAll(configPath(), firstConfig());
    }

    QString configPath() const { return QDir(folder).filePath(QStringLiteral("velkbrix.ini")); }
    QByteArray firstConfig() const { return "Server IP Port=" + port() + "\r\n"; }
    // The whole configuration the program writes at its end.
    QByteArray writtenConfig() const
    {
        return "CONFIGURATION\r\nComm Port=1\r\nBaud Rate=9600\r\nServer IP Address=127.0.0.1\r\n"
               "Server IP Port=" +
               port() + "\r\nAuto Connect=No\r\nSend on Connect=No\r\nSend String=\r\n";
    }
    QStringList files() const { return QDir(folder).entryList(QDir::AllEntries | QDir::System); }
    bool deviceOpened() { return watch->takeOpenCount() > 0; }
    // A program that connected has been accepted by the system even if it ended since.
    bool connected() { return server.hasPendingConnections() || server.waitForNewConnection(0); }
    bool waitForConnection(int timeoutMs)
    {
        return QTest::qWaitFor([this] { return server.hasPendingConnections(); }, timeoutMs);
    }

    QString folder;
    QTcpServer server;
    PseudoTerminal pty;
    std::unique_ptr<DeviceOpenWatch> watch;

private:
    QByteArray port() const { return QByteArray::number(server.serverPort()); }
};

QString withPaths(QString text, const QString &other, const QString &missing)
{
    return text.replace(QStringLiteral("%other"), other).replace(QStringLiteral("%new"), missing);
}

bool matches(const QString &pattern, const QByteArray &text)
{
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern),
                                        QRegularExpression::DotMatchesEverythingOption);
    return expression.match(QString::fromLocal8Bit(text)).hasMatch();
}

// A program that made its application object here would abort for want of a display.
QProcessEnvironment onlyUnreachableDisplay()
{
    QProcessEnvironment environment = BridgeProcess::environmentWithoutDisplay();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), BridgeProcess::unreachableXDisplay());
    return environment;
}

// The working folder is changed for one case and put back after it.
class CurrentFolder
{
public:
    explicit CurrentFolder(const QString &path) : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(path);
    }
    ~CurrentFolder() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

} // namespace

class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void options_data();
    void options();
    void missingFolderIsCreated_data();
    void missingFolderIsCreated();
};

// Both programs answer the same command line the same way.
void tst_CommandLine::initTestCase_data()
{
    BridgeProcess::addProgramRows();
}

// "%other" is a second prepared folder, "%new" a folder that does not exist; in the
// expected output they stand for the paths as patterns.
void tst_CommandLine::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");
    QTest::addColumn<bool>("runs");

    const QString usage = QStringLiteral("Usage: \\S+ \\[options\\]\n.*\n"
                                         "  --help +Shows this help and exits\\.\n"
                                         "  --version +Shows the version and exits\\.\n"
                                         "  --folder <DIR> +Keeps .*");
    QTest::newRow("help") << QStringList{"--help"} << 0 << usage << "" << false;
    QTest::newRow("version") << QStringList{"--version"} << 0
                             << "velkbrix Version 2\\.10 - 04/07/22\n"
                             << "" << false;
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                    << "Unknown option 'bogus'\\.\n" + usage << false;
    QTest::newRow("short option") << QStringList{"-h"} << 2 << ""
                                  << "Unknown option 'h'\\.\n" + usage << false;
    QTest::newRow("Qt's own option") << QStringList{"-platform", "offscreen"} << 2 << ""
                                     << "Unknown option 'platform'\\.\n" + usage << false;
    QTest::newRow("argument") << QStringList{"extra"} << 2 << ""
                              << "Unexpected argument 'extra'\\.\n" + usage << false;
    QTest::newRow("folder without name") << QStringList{"--folder"} << 2 << ""
                                         << "Missing value after '--folder'\\.\n" + usage << false;
    QTest::newRow("folder with an empty name") << QStringList{"--folder", ""} << 2 << ""
                                               << "The folder name is empty\\.\n" + usage << false;
    QTest::newRow("help with a new folder")
        << QStringList{"--folder", "%new", "--help"} << 0 << usage << "" << false;
    QTest::newRow("folder that cannot be created")
        << QStringList{"--folder", "%other/velkbrix.ini/site"} << 1 << ""
        << "velkbrix: cannot create the folder %other/velkbrix\\.ini/site: Not a directory\n"
        << false;
    QTest::newRow("another folder")
        << QStringList{"--folder", "%other"} << 0 << ""
        << "velkbrix Version 2\\.10 - 04/07/22, folder %other/, .*" << true;
}

// The program's own folder and another are both ready to be used; each row shows which
// one the program used, if any, and that an answer alone needs no display and opens,
// connects and writes nothing.
void tst_CommandLine::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitStatus);
    QFETCH(QString, output);
    QFETCH(QString, errors);
    QFETCH(bool, runs);
    BridgeProcess bridge(BridgeProcess::programUnderTest());
    QTemporaryDir otherDir;
    Site beside;
    Site other;
    QVERIFY(beside.prepare(bridge.folder()));
    QVERIFY(other.prepare(otherDir.path()));
    const QString missing = otherDir.filePath(QStringLiteral("new"));
    const QStringList besideFiles = beside.files();
    const QStringList otherFiles = other.files();
    for (QString &argument : arguments)
        argument = withPaths(argument, other.folder, missing);

    QVERIFY(bridge.start(arguments,
                         runs ? BridgeProcess::offscreenEnvironment() : onlyUnreachableDisplay()));
    if (runs) {
        QVERIFY(other.waitForConnection(5000));
        QVERIFY(other.deviceOpened());
        QCOMPARE(bridge.terminate(), exitStatus);
        QCOMPARE(readAll(other.configPath()), other.writtenConfig());
    } else {
        QCOMPARE(bridge.waitForExit(), exitStatus);
        QCOMPARE(other.files(), otherFiles);
        QCOMPARE(readAll(other.configPath()), other.firstConfig());
        QVERIFY(!other.deviceOpened());
        QVERIFY(!other.connected());
    }
    QCOMPARE(beside.files(), besideFiles);
    QCOMPARE(readAll(beside.configPath()), beside.firstConfig());
    QVERIFY(!beside.deviceOpened());
    QVERIFY(!beside.connected());
    QVERIFY(!QFileInfo::exists(missing));

    const QString otherPattern = QRegularExpression::escape(other.folder);
    const QString missingPattern = QRegularExpression::escape(missing);
    QVERIFY2(matches(withPaths(output, otherPattern, missingPattern), bridge.standardOutput()),
             bridge.standardOutput().constData());
    QVERIFY2(matches(withPaths(errors, otherPattern, missingPattern), bridge.standardError()),
             bridge.standardError().constData());
}

void tst_CommandLine::missingFolderIsCreated_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("made");
    QTest::newRow("nested") << "%work/site/one/two"
                            << "%work/site/one/two";
    QTest::newRow("relative") << "site/one"
                              << "%work/site/one";
    QTest::newRow("with dots") << "%work/site/../one/"
                               << "%work/one";
}

// Only the folder is created; the bridge would then use it, as the options table shows with
// a folder that exists.
void tst_CommandLine::missingFolderIsCreated()
{
    QFETCH(QString, given);
    QFETCH(QString, made);
    QTemporaryDir work;
    const CurrentFolder inWork(work.path());
    given.replace(QStringLiteral("%work"), work.path());
    made.replace(QStringLiteral("%work"), work.path());
    QByteArray program("velkbrix");
    QByteArray option("--folder");
    QByteArray folder = QFile::encodeName(given);
    char *argv[] = {program.data(), option.data(), folder.data(), nullptr};
    int argc = 3;

    const CommandLine::Options options = CommandLine::read(argc, argv);
    QVERIFY(!options.exitStatus);
    QCOMPARE(options.folder, made);
    QVERIFY(QFileInfo(made).isDir());
}

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
