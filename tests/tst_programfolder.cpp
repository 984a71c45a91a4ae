/*
 * Tests how the program picks the folder for velkbrix.ini, Errorlog.txt and the comN links.
 * choose() calls ProgramFolder::choose directly with a made-up executable folder and environment,
 * in a child process that runs as nobody when the test is root. It checks the folder, the note and
 * the failure, and that exactly the expected folders were created, each with mode 0700.
 * installedProgram() runs the real program from a read-only folder. It checks that the program
 * reports and writes its settings in the data folder, or in the folder given with --folder, and
 * leaves its own folder unchanged.
 */
#include "BridgeProcess.h"
#include "FileBytes.h"
#include "PseudoTerminal.h"
#include "system/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Root may write anywhere, so as root a folder is shown to be read-only to the user nobody.
constexpr uid_t Nobody = 65534;
// The exit status of a child that could not become nobody.
constexpr int CannotDropRoot = 77;

bool isRoot()
{
    return ::geteuid() == 0;
}

// A folder that the user who runs the check may write to.
bool makeWritable(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    // As root, each folder is handed to nobody so that the child running as nobody may write it.
    // Otherwise the current user made the folder and already owns it.
    return !isRoot() || ::chown(QFile::encodeName(path).constData(), Nobody, Nobody) == 0;
}

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

mode_t permissionBits(const QString &path)
{
    struct stat entry;
    // Masks the mode to the permission, setuid, setgid and sticky bits; a failed stat gives 0,
    // which matches no expected mode.
    return ::stat(QFile::encodeName(path).constData(), &entry) == 0 ? entry.st_mode & 07777 : 0;
}

void becomeNobody()
{
    // Groups are cleared and the group is set before the user, because once setuid gives up root
    // the process may no longer change them.
    if (isRoot() &&
        (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
        ::_exit(CannotDropRoot);
}

// In a user namespace without the user nobody, root cannot become it.
bool canRunAsNobody()
{
    // Trying the drop in a child that is thrown away leaves the test process itself as root.
    const pid_t child = ::fork();
    if (child == 0) {
        becomeNobody();
        ::_exit(0);
    }
    int status = 0;
    // Only a normal exit with status 0 counts as success; CannotDropRoot or death by a signal
    // counts as failure.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The choice as the program would make it; as root, in a child process as nobody, whose
// answer comes back through a pipe as three lines.
std::optional<ProgramFolder::Choice> chooseAsUser(const QString &executableFolder,
                                                  const ProgramFolder::Environment &environment)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        // The choice is made after the drop, so its write checks apply to nobody and not to root.
        becomeNobody();
        const ProgramFolder::Choice choice = ProgramFolder::choose(executableFolder, environment);
        // The three fields are joined with line feeds, and the parent accepts the answer only if
        // it splits back into exactly three lines.
        const QByteArray answer = QStringList{choice.folder, choice.note, choice.failure}
                                      .join(QLatin1Char('\n'))
                                      .toUtf8();
        ::_exit(::write(ends[1], answer.constData(), answer.size()) == answer.size() ? 0 : 1);
    }
    ::close(ends[1]);
    QFile reader;
    QByteArray answer;
    // QFile takes over the read end and closes it. If the fork failed, the end is closed by hand.
    if (child > 0 && reader.open(ends[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        answer = reader.readAll();
    else
        ::close(ends[0]);
    int status = 0;
    // The pipe is read to its end before the wait, so a child blocked on a full pipe cannot hang
    // the waitpid.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(answer).split(QLatin1Char('\n'));
    if (lines.size() != 3)
        return std::nullopt;
    return ProgramFolder::Choice{lines.at(0), lines.at(1), lines.at(2)};
}

// The folders made for each place of the data folder, each private.
const QStringList MadeInData = {QStringLiteral("%base/data/velkbrix")};
const QStringList MadeInHome = {QStringLiteral("%base/home/.local"),
                                QStringLiteral("%base/home/.local/share"),
                                QStringLiteral("%base/home/.local/share/velkbrix")};

// Replaces every %base with the temporary folder, so the table rows can name paths before that
// folder exists.
QString inBase(QString text, const QString &base)
{
    return text.replace(QStringLiteral("%base"), base);
}

} // namespace

class tst_ProgramFolder : public QObject
{
    Q_OBJECT

private slots:
    void choose_data();
    void choose();
    void installedProgram_data();
    void installedProgram();
};

// In "%base": "bin" may not be written, "own" may; "data", "home" and "file" are a data
// folder, a home folder and a regular file.
void tst_ProgramFolder::choose_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("xdgDataHome");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("made");

    const QString inData = QStringLiteral("%base/data/velkbrix");
    const QString inHome = QStringLiteral("%base/home/.local/share/velkbrix");
    // Every expected failure begins with this clause, which names the unwritable bin folder.
    const QString notWritten = QStringLiteral("velkbrix: %base/bin cannot be written, and ");

    // A writable executable folder is used as it is, with no note and nothing created.
    QTest::newRow("writable beside the program") << "%base/own"
                                                 << "%base/data"
                                                 << "%base/home"
                                                 << "%base/own"
                                                 << "" << QStringList();
    QTest::newRow("read-only, XDG_DATA_HOME set") << "%base/bin"
                                                  << "%base/data"
                                                  << "%base/home" << inData << "" << MadeInData;
    // A trailing slash on XDG_DATA_HOME still leads to data/velkbrix.
    QTest::newRow("read-only, XDG_DATA_HOME with a slash")
        << "%base/bin"
        << "%base/data/"
        << "%base/home" << inData << "" << MadeInData;
    QTest::newRow("read-only, XDG_DATA_HOME unset") << "%base/bin"
                                                    << ""
                                                    << "%base/home" << inHome << "" << MadeInHome;
    // A relative XDG_DATA_HOME is not used, so .local/share under the home folder is taken
    // instead.
    QTest::newRow("read-only, XDG_DATA_HOME relative")
        << "%base/bin"
        << "data"
        << "%base/home" << inHome << "" << MadeInHome;
    QTest::newRow("read-only, neither variable set")
        << "%base/bin"
        << ""
        << ""
        << ""
        << notWritten + "neither XDG_DATA_HOME nor HOME names a folder to use instead; give "
                        "one with --folder"
        << QStringList();
    // A regular file where the data folder should be makes creation fail with Not a directory, and
    // the valid home folder is not tried instead.
    QTest::newRow("read-only, data folder below a file")
        << "%base/bin"
        << "%base/file"
        << "%base/home"
        << "" << notWritten + "the folder %base/file/velkbrix cannot be created: Not a directory"
        << QStringList();
    // Using bin as XDG_DATA_HOME makes creation fail with Permission denied.
    QTest::newRow("read-only, data folder read-only too")
        << "%base/bin"
        << "%base/bin"
        << "%base/home"
        << "" << notWritten + "the folder %base/bin/velkbrix cannot be created: Permission denied"
        << QStringList();
}

void tst_ProgramFolder::choose()
{
    QFETCH(QString, executable);
    QFETCH(QString, xdgDataHome);
    QFETCH(QString, home);
    QFETCH(QString, folder);
    QFETCH(QString, failure);
    QFETCH(QStringList, made);
    // As root the choice must be made as nobody, since root could write bin despite its mode of
    // 0555.
    if (isRoot() && !canRunAsNobody())
        QSKIP("running as root, and a child process cannot become the user nobody");
    const QTemporaryDir dir;
    const QString base = dir.path();
    // Mode 0755 lets nobody enter the temporary folder and reach the folders inside it.
    QVERIFY(setMode(base, 0755));
    QVERIFY(makeWritable(base + QStringLiteral("/own")) &&
            makeWritable(base + QStringLiteral("/data")) &&
            makeWritable(base + QStringLiteral("/home")));
    QVERIFY(QDir(base).mkdir(QStringLiteral("bin")) &&
            setMode(base + QStringLiteral("/bin"), 0555));
    QVERIFY(writeAll(base + QStringLiteral("/file"), "file"));

    const auto choice =
        chooseAsUser(inBase(executable, base), {inBase(xdgDataHome, base), inBase(home, base)});
    QVERIFY(choice);

    folder = inBase(folder, base);
    QCOMPARE(choice->folder, folder);
    QCOMPARE(choice->failure, inBase(failure, base));
    // A note is expected only when a folder was chosen and it differs from the executable's
    // folder.
    const bool moved = !folder.isEmpty() && folder != inBase(executable, base);
    const QString note = QStringLiteral("velkbrix: %1 cannot be written; using %2 for "
                                        "velkbrix.ini, Errorlog.txt and the comN links")
                             .arg(inBase(executable, base), folder);
    QCOMPARE(choice->note, moved ? note : QString());
    // Every folder made is private; nothing else is made.
    for (const QString &path : made)
        QCOMPARE(permissionBits(inBase(path, base)), mode_t(0700));
    // The last folder of MadeInData and the first of MadeInHome show whether each place was
    // created, and each must exist exactly when the row lists it.
    QCOMPARE(QFileInfo::exists(inBase(MadeInData.constLast(), base)), made == MadeInData);
    QCOMPARE(QFileInfo::exists(inBase(MadeInHome.constFirst(), base)), made == MadeInHome);
}

void tst_ProgramFolder::installedProgram_data()
{
    QTest::addColumn<bool>("folderGiven");
    QTest::newRow("without --folder") << false;
    QTest::newRow("with --folder") << true;
}

// The real program in a folder it may not write keeps its settings in the user's data folder,
// unless a folder is given; it says where, at once, and writes its settings there as it ends.
void tst_ProgramFolder::installedProgram()
{
    QFETCH(bool, folderGiven);
    BridgeProcess bridge;
    QTemporaryDir dir;
    QVERIFY(setMode(dir.path(), 0755));
    const QString dataHome = dir.filePath(QStringLiteral("data"));
    const QString given = dir.filePath(QStringLiteral("given"));
    // Without --folder the program should use the velkbrix folder under the data home. All three
    // folders are made writable in both rows, so only the flag decides.
    const QString folder = folderGiven ? given : dataHome + QStringLiteral("/velkbrix");
    QVERIFY(makeWritable(dataHome) && makeWritable(given) && makeWritable(folder));
    PseudoTerminal pty;
    // The pty is linked as com1 in the expected folder, and the settings written there turn Auto
    // Connect off.
    QVERIFY(pty.open() && pty.linkAs(folder, QStringLiteral("com1")));
    QVERIFY(writeAll(folder + QStringLiteral("/velkbrix.ini"), "Auto Connect=No\r\n"));
    // The listing of the program's own folder is kept, to show at the end that the program added
    // nothing there.
    const QStringList besideFiles = QDir(bridge.folder()).entryList(QDir::AllEntries);
    if (isRoot()) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("running as root and setpriv (util-linux) is missing");
        bridge.setLauncher({setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    // Making the program's folder read-only is what forces the choice of another folder; the mode
    // is set back to 0755 before the listing is compared.
    QVERIFY(setMode(bridge.folder(), 0555));
    QProcessEnvironment environment = BridgeProcess::offscreenEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    QVERIFY(
        bridge.start(folderGiven ? QStringList{"--folder", given} : QStringList{}, environment));

    // The chosen folder appears in the start-up line with a trailing slash.
    const QByteArray taken = ", folder " + QFile::encodeName(folder) + "/, ";
    QTRY_VERIFY2(bridge.standardError().contains(taken), bridge.standardError().constData());
    const QByteArray note =
        "velkbrix: " + QFile::encodeName(bridge.folder()) + " cannot be written";
    // The cannot-be-written note appears only when the program chose the folder itself.
    QCOMPARE(bridge.standardError().contains(note), !folderGiven);
    QCOMPARE(bridge.terminate(), 0);
    QVERIFY(setMode(bridge.folder(), 0755));
    // The ini held only Auto Connect=No before the run, so a CONFIGURATION header shows that the
    // program wrote its settings there as it ended.
    QVERIFY(readAll(folder + QStringLiteral("/velkbrix.ini")).startsWith("CONFIGURATION\r\n"));
    QCOMPARE(QDir(bridge.folder()).entryList(QDir::AllEntries), besideFiles);
}

QTEST_GUILESS_MAIN(tst_ProgramFolder)
#include "tst_programfolder.moc"
