/*
 * Tests the error log: its header, the columns of a line, how error numbers are formatted,
 * rotation at a size limit, and what happens for each kind of node found at Errorlog.txt. init
 * installs a fixed clock and a fresh temporary folder exported as AppPath, so every line and
 * rotated name is predictable, and cleanup undoes both. Entries the log cannot take go to standard
 * error, so helpers capture standard error as lines and extract the entry from each "Not in
 * Errorlog.txt" line. Other helpers split a log into CR LF lines and exhaust file descriptors to
 * force log creation to fail. FileKindFixture builds the node under test and reports which of its
 * nodes were disturbed.
 */
#include "FileBytes.h"
#include "FileKinds.h"
#include "StandardErrorCapture.h"
#include "files/FileAccess.h"
#include "files/FileIO.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The folder the log is kept in.
QString AppPath;
const QDateTime FixedNow(QDate(2024, 3, 15), QTime(14, 7, 9));
// FixedNow written as month/day/year and 24-hour time: 19 characters.
const QString FixedNowText = QStringLiteral("03/15/2024 14:07:09");
// The name a log rotated at FixedNow gets: month, day and two-digit year, then hours and minutes.
const QString RotatedName = QStringLiteral("Errorlog 031524 1407.txt");
const QString ColumnTitles = QStringLiteral(
    " DATE     TIME           LOCATION                           MESSAGE DESCRIPTION");

QString spaces(int count)
{
    return QString(count, QLatin1Char(' '));
}

// The line that WriteErrorLog("message", "File Error") adds at FixedNow.
const QString MessageLine = FixedNowText + spaces(5) + QStringLiteral("File Error") + spaces(26) +
                            QStringLiteral("message");

// Where a line goes, by what Errorlog.txt is.
enum class Logged { AfterOldContent, InLinkTargetAfterOldContent, InFreshLog, OnStandardError };

// The entry in a standard error line about one the log could not take, for any reason given;
// empty for any other line.
QString unloggedEntry(const QString &line)
{
    // captured(1) is empty when the line does not have this form; the reason in parentheses is
    // matched lazily, up to the first "): ".
    static const QRegularExpression form(QStringLiteral("^Not in Errorlog\\.txt \\(.+?\\): (.*)$"));
    return form.match(line).captured(1);
}

// Standard error as lines, captured while a call runs.
template <typename Call> QStringList standardErrorLines(Call call)
{
    StandardErrorCapture capture;
    // If capture fails, a sentinel line is returned so that comparisons against an expected list
    // fail visibly instead of passing on an empty list.
    if (!capture.isCapturing())
        return {QStringLiteral("standard error not captured")};
    call();
    // SkipEmptyParts drops the empty piece after the final newline.
    return QString::fromUtf8(capture.text()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The error number and its reason follow this prefix.
const QString CreationFailure = QStringLiteral("File Error: Error creating Error file: Error # ");

// The lines of a log whose every line must end with CR LF.
QStringList logLines(const QByteArray &bytes)
{
    // A log whose last line lacks CR LF yields no lines at all, so every size check on it fails.
    if (!bytes.endsWith("\r\n"))
        return {};
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    // Drops the empty piece after the final CR LF, so "a\r\nb\r\n" gives two lines.
    lines.removeLast();
    return lines;
}

// While this exists no file can be opened: the limit on descriptors is the lowest free one.
// Even root is refused, so it stands for any folder the log cannot be created in.
class NoDescriptorsLeft
{
public:
    // dup returns the lowest free descriptor; if 0 to 4 are open it returns 5, which is closed
    // again, and the soft limit becomes 5, so any later open would need descriptor 5 or higher and
    // fails with EMFILE.
    NoDescriptorsLeft()
    {
        const int lowestFree = ::dup(STDIN_FILENO);
        // If dup or getrlimit fails, nothing is changed and m_active stays false.
        if (lowestFree < 0 || ::getrlimit(RLIMIT_NOFILE, &m_saved) != 0)
            return;
        ::close(lowestFree);
        // The hard limit is kept, so the destructor is allowed to raise the soft limit again.
        const rlimit lowered = {rlim_t(lowestFree), m_saved.rlim_max};
        m_active = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~NoDescriptorsLeft()
    {
        if (m_active)
            ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    // Not copyable, so the limit is restored exactly once.
    NoDescriptorsLeft(const NoDescriptorsLeft &) = delete;
    NoDescriptorsLeft &operator=(const NoDescriptorsLeft &) = delete;

    bool isActive() const { return m_active; }

private:
    rlimit m_saved = {};
    bool m_active = false;
};

} // namespace

// Registers Logged so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Logged)

class tst_ErrorLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstFailureCreatesHeaderAndLine();
    void createEmptiesOldLog();
    void lineColumns_data();
    void lineColumns();
    void errorNumber_data();
    void errorNumber();
    void rotation_data();
    void rotation();
    void twoRotationsInOneMinuteKeepBoth();
    void eachKindOfName_data();
    void eachKindOfName();
    void fullLogKeptElsewhereIsCopiedAndStartedAgain();
    void folderWithoutRoomCreatesNothing_data();
    void folderWithoutRoomCreatesNothing();
    void unloggedLinesNameTheCreationsCause();
    void pipeWithReaderNeverTakesALine_data();
    void pipeWithReaderNeverTakesALine();
    void appendNeverGoesThroughToAPipe_data();
    void appendNeverGoesThroughToAPipe();
    void rotatedCopyIsNeverWiderThanTheLog_data();
    void rotatedCopyIsNeverWiderThanTheLog();

private:
    QString logPath() const { return m_dir->filePath(QStringLiteral("Errorlog.txt")); }
    // The twelfth line, which is the first entry after the eleven header lines; it is empty when
    // there is no such line.
    QString lastLine() const { return logLines(readAll(logPath())).value(11); }

    // Held by pointer so init can make a new folder for every test and cleanup can delete it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ErrorLog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The trailing slash is there because AppPath serves as a prefix for file names.
    AppPath = m_dir->path() + QLatin1Char('/');
    FileAccess::setClock([] { return FixedNow; });
}

void tst_ErrorLog::cleanup()
{
    // An empty function puts the real clock back.
    FileAccess::setClock({});
    m_dir.reset();
}

void tst_ErrorLog::firstFailureCreatesHeaderAndLine()
{
    FileAccess::LogError(AppPath, QStringLiteral("Error Reading velkbrix.ini file"),
                         QStringLiteral("File Error"), Failure(53, QStringLiteral("Disk full")));

    const QStringList lines = logLines(readAll(logPath()));
    // Eleven header lines plus the one entry.
    QCOMPARE(lines.size(), 12);
    // The title line: 13 spaces, then words of single-spaced capitals with runs of two or more
    // spaces between words.
    QVERIFY2(QRegularExpression(QStringLiteral("^ {13}[A-Z]( [A-Z])*(  +[A-Z]( [A-Z])*)+$"))
                 .match(lines[0])
                 .hasMatch(),
             qPrintable(lines[0]));
    for (int i : {2, 3, 4})
        QVERIFY2(QRegularExpression(QStringLiteral("^ {19}\\S")).match(lines[i]).hasMatch(),
                 qPrintable(lines[i]));
    QVERIFY(lines[4].contains(QStringLiteral(" - ")));
    for (int i : {1, 5, 6, 8})
        QCOMPARE(lines[i], QString());
    QCOMPARE(lines[7], QStringLiteral("TCP/IP to Serial Error Log"));
    QCOMPARE(lines[9], ColumnTitles);
    QCOMPARE(lines[9].size(), 79);
    QCOMPARE(lines[10], QString(80, QLatin1Char('-')));
    // The date-time is padded to 24 columns and "File Error" is padded to 36, so the message
    // starts in column 60: 19 + 5 + 10 + 26.
    QCOMPARE(lines[11], FixedNowText + spaces(5) + QStringLiteral("File Error") + spaces(26) +
                            QStringLiteral("Error Reading velkbrix.ini file: Error #  53 - Disk "
                                           "full"));
}

void tst_ErrorLog::createEmptiesOldLog()
{
    // CreateErrorLog rewrites the file with only the eleven header lines, and the old contents are
    // gone.
    QVERIFY(writeAll(logPath(), "old content\r\n"));
    FileAccess::CreateErrorLog(AppPath);
    const QStringList lines = logLines(readAll(logPath()));
    QCOMPARE(lines.size(), 11);
    QCOMPARE(lines[9], ColumnTitles);
}

void tst_ErrorLog::lineColumns_data()
{
    QTest::addColumn<QString>("dateTime");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("expected");
    // The message starts at column 60 whenever it fits. A 20-character date gets 4 spaces to reach
    // 24 and a 10-character location gets 26 spaces. A 26-character date with "File Error" gets 24
    // spaces, because 26 + 10 + 24 = 60. A 40-character location reaches column 64 and is followed
    // by no padding at all.
    const QString twenty = QStringLiteral("3/15/2024 2:07:09 PM");
    const QString location36(36, QLatin1Char('L'));
    const QString location40(40, QLatin1Char('L'));
    const QString dateTime26 = QStringLiteral("Friday 15 March 2024 14:07");

    QTest::newRow("20-character date-time")
        << twenty << QStringLiteral("File Error")
        << twenty + spaces(4) + QStringLiteral("File Error") + spaces(26) + QStringLiteral("msg");
    QTest::newRow("empty location")
        << twenty << QString() << twenty + spaces(4) + spaces(36) + QStringLiteral("msg");
    QTest::newRow("36-character location")
        << twenty << location36 << twenty + spaces(4) + location36 + QStringLiteral("msg");
    QTest::newRow("40-character location")
        << twenty << location40 << twenty + spaces(4) + location40 + QStringLiteral("msg");
    QTest::newRow("24-character date-time")
        << twenty + QStringLiteral(" UTC") << QStringLiteral("File Error")
        << twenty + QStringLiteral(" UTC") + QStringLiteral("File Error") + spaces(26) +
               QStringLiteral("msg");
    QTest::newRow("26-character date-time")
        << dateTime26 << QStringLiteral("File Error")
        << dateTime26 + QStringLiteral("File Error") + spaces(24) + QStringLiteral("msg");
}

void tst_ErrorLog::lineColumns()
{
    QFETCH(QString, dateTime);
    QFETCH(QString, location);
    QFETCH(QString, expected);
    QCOMPARE(FileAccess::FormatLogLine(dateTime, location, QStringLiteral("msg")), expected);
}

void tst_ErrorLog::errorNumber_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("expected");
    // Every non-negative number gets a space where a sign would go, so 53 and 0 both follow two
    // spaces, while -5 follows one.
    QTest::newRow("positive") << 53 << QStringLiteral("Oops: Error #  53 - Why");
    QTest::newRow("zero") << 0 << QStringLiteral("Oops: Error #  0 - Why");
    QTest::newRow("negative") << -5 << QStringLiteral("Oops: Error # -5 - Why");
}

void tst_ErrorLog::errorNumber()
{
    QFETCH(int, number);
    QFETCH(QString, expected);
    FileAccess::LogError(AppPath, QStringLiteral("Oops"), QString(),
                         Failure(number, QStringLiteral("Why")));
    // An empty location gives 41 spaces after the 19-character date, so the message still starts
    // at column 60.
    QCOMPARE(lastLine(), FixedNowText + spaces(41) + expected);
}

void tst_ErrorLog::rotation_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("rotated");
    // The check is on the size before writing: 2047999 bytes plus a new line goes past 2048000
    // bytes and is still appended, while a log of exactly 2048000 bytes is rotated.
    QTest::newRow("just below the limit") << qsizetype(2047999) << false;
    QTest::newRow("at the limit") << qsizetype(2048000) << true;
}

void tst_ErrorLog::rotation()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, rotated);
    const QByteArray old(size, 'x');
    QVERIFY(writeAll(logPath(), old));

    FileAccess::WriteErrorLog(AppPath, QStringLiteral("message"), QStringLiteral("File Error"));

    const QByteArray log = readAll(logPath());
    if (rotated) {
        // The rotated copy holds the old bytes unchanged, next to a fresh log with header and
        // entry.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 2);
        QCOMPARE(readAll(m_dir->filePath(RotatedName)), old);
        QCOMPARE(logLines(log).size(), 12);
        QCOMPARE(lastLine(), MessageLine);
    } else {
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 1);
        // Below the limit the line is appended in place, with no header.
        QCOMPARE(log, old + MessageLine.toUtf8() + "\r\n");
    }
}

void tst_ErrorLog::twoRotationsInOneMinuteKeepBoth()
{
    const QByteArray first(2048000, 'a');
    // Both logs rotate within the same fixed minute, so the second copy gets " (2)" instead of
    // overwriting the first.
    const QByteArray second(2048100, 'b');
    QVERIFY(writeAll(logPath(), first));
    FileAccess::WriteErrorLog(AppPath, QStringLiteral("one"), QString());
    QVERIFY(writeAll(logPath(), second));
    FileAccess::WriteErrorLog(AppPath, QStringLiteral("two"), QString());

    QCOMPARE(readAll(m_dir->filePath(RotatedName)), first);
    QCOMPARE(readAll(m_dir->filePath(QStringLiteral("Errorlog 031524 1407 (2).txt"))), second);
    QCOMPARE(logLines(readAll(logPath())).size(), 12);
}

void tst_ErrorLog::eachKindOfName_data()
{
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<Logged>("logged");
    QTest::newRow("absent") << FileKind::Absent << Logged::InFreshLog;
    QTest::newRow("regular file") << FileKind::Regular << Logged::AfterOldContent;
    QTest::newRow("link to a regular file")
        << FileKind::LinkToRegular << Logged::InLinkTargetAfterOldContent;
    QTest::newRow("link to a pipe") << FileKind::LinkToFifo << Logged::InFreshLog;
    QTest::newRow("link to a device") << FileKind::LinkToDevice << Logged::InFreshLog;
    QTest::newRow("link to a directory") << FileKind::LinkToDirectory << Logged::InFreshLog;
    QTest::newRow("dangling link") << FileKind::DanglingLink << Logged::InFreshLog;
    QTest::newRow("pipe") << FileKind::Fifo << Logged::OnStandardError;
    QTest::newRow("device") << FileKind::Device << Logged::OnStandardError;
    QTest::newRow("directory") << FileKind::Directory << Logged::OnStandardError;
}

// A line never goes into a pipe or device, nor blocks on one, and no pipe, device or directory
// is replaced; the line lands in a regular file wherever one can take it, and on standard
// error where none can.
void tst_ErrorLog::eachKindOfName()
{
    QFETCH(FileKind, kind);
    QFETCH(Logged, logged);
    const QByteArray old = "old line\r\n";
    FileKindFixture fixture(logPath());
    // A non-empty refusal means the fixture cannot make this kind of node here, and the row is
    // skipped.
    if (const QString refusal = fixture.make(kind, old); !refusal.isEmpty())
        QSKIP(qPrintable(refusal));
    // Entries outside the log folder are snapshotted to prove nothing is added or removed there.
    const QStringList elsewhere = fixture.elsewhereEntries();

    const QStringList errorLines = standardErrorLines([] {
        FileAccess::WriteErrorLog(AppPath, QStringLiteral("message"), QStringLiteral("File Error"));
    });

    const QStringList disturbed = fixture.disturbedNodes();
    QVERIFY2(disturbed.isEmpty(), qPrintable(disturbed.join(QStringLiteral("; "))));
    QCOMPARE(fixture.elsewhereEntries(), elsewhere);
    // Afterwards only Errorlog.txt exists: no rotated copy or temporary file is left, whatever the
    // node was.
    QCOMPARE(QDir(m_dir->path())
                 .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Errorlog.txt")});
    const QFileInfo log(logPath());
    const QByteArray appended = old + MessageLine.toUtf8() + "\r\n";
    // Standard error stays silent whenever the line lands in a file.
    if (logged != Logged::OnStandardError)
        QCOMPARE(errorLines, QStringList());
    switch (logged) {
    case Logged::AfterOldContent:
        QCOMPARE(readAll(logPath()), appended);
        break;
    case Logged::InLinkTargetAfterOldContent:
        QCOMPARE(log.symLinkTarget(), fixture.target());
        QCOMPARE(readAll(fixture.target()), appended);
        break;
    case Logged::InFreshLog:
        // A link that does not lead to a regular file is replaced by a regular log at the name
        // itself.
        QVERIFY(!log.isSymLink() && log.isFile());
        QCOMPARE(logLines(readAll(logPath())).size(), 12);
        QCOMPARE(lastLine(), MessageLine);
        break;
    case Logged::OnStandardError:
        // The failed creation of a fresh log is reported first, then the line itself.
        QCOMPARE(errorLines.size(), 2);
        QVERIFY2(unloggedEntry(errorLines.at(0)).startsWith(CreationFailure),
                 qPrintable(errorLines.at(0)));
        QCOMPARE(unloggedEntry(errorLines.at(1)), QStringLiteral("File Error: message"));
        break;
    }
}

void tst_ErrorLog::fullLogKeptElsewhereIsCopiedAndStartedAgain()
{
    const QByteArray old(2048000, 'x');
    FileKindFixture fixture(logPath());
    // A target at exactly the limit, reached through a link, so the write rotates it.
    QCOMPARE(fixture.make(FileKind::LinkToRegular, old), QString());

    FileAccess::WriteErrorLog(AppPath, QStringLiteral("message"), QStringLiteral("File Error"));

    const QFileInfo copy(m_dir->filePath(RotatedName));
    // The copy goes into the log's own folder as a regular file; the link keeps its target, the
    // target restarts with a header and the entry, and nothing else appears beside it.
    QVERIFY(!copy.isSymLink() && copy.isFile());
    QCOMPARE(readAll(copy.filePath()), old);
    QCOMPARE(QFileInfo(logPath()).symLinkTarget(), fixture.target());
    QCOMPARE(fixture.elsewhereEntries(), QStringList{QStringLiteral("target")});
    QCOMPARE(logLines(readAll(fixture.target())).size(), 12);
    QCOMPARE(lastLine(), MessageLine);
}

void tst_ErrorLog::folderWithoutRoomCreatesNothing_data()
{
    QTest::addColumn<QString>("appDir");
    QTest::newRow("missing folder") << QStringLiteral("missing/folder");
    // Nothing can be created below a regular file, not even by root.
    QTest::newRow("below a regular file") << QStringLiteral("plain.txt");
}

void tst_ErrorLog::folderWithoutRoomCreatesNothing()
{
    QFETCH(QString, appDir);
    const QString plain = m_dir->filePath(QStringLiteral("plain.txt"));
    QVERIFY(writeAll(plain, "plain"));
    // The log's folder is either missing or lies below a regular file.
    AppPath = m_dir->filePath(appDir) + QLatin1Char('/');

    const QStringList errorLines = standardErrorLines([] {
        FileAccess::LogError(AppPath, QStringLiteral("Error Reading velkbrix.ini file"),
                             QStringLiteral("File Error"),
                             Failure(2, QStringLiteral("No such file")));
        FileAccess::CreateErrorLog(AppPath);
    });

    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("plain.txt")});
    // The regular file is neither replaced nor written.
    QCOMPARE(readAll(plain), QByteArray("plain"));
    // Nothing is lost without a word: each entry is on standard error, with the log's own
    // failures before the entries that needed it.
    QCOMPARE(errorLines.size(), 3);
    // Three lines: LogError's failed creation, its entry, then CreateErrorLog's own failed
    // creation.
    QVERIFY2(unloggedEntry(errorLines.at(0)).startsWith(CreationFailure),
             qPrintable(errorLines.at(0)));
    QCOMPARE(
        unloggedEntry(errorLines.at(1)),
        QStringLiteral("File Error: Error Reading velkbrix.ini file: Error #  2 - No such file"));
    QVERIFY2(unloggedEntry(errorLines.at(2)).startsWith(CreationFailure),
             qPrintable(errorLines.at(2)));
}

// The log is missing only because it could not be created: that failure, not the missing
// file, is the reason both lines give.
void tst_ErrorLog::unloggedLinesNameTheCreationsCause()
{
    // The C library's text for EMFILE, which both lines must carry as the reason.
    const QString cause = QString::fromLocal8Bit(std::strerror(EMFILE));
    const QStringList errorLines = standardErrorLines([] {
        // The limit is lowered only for the duration of the call and restored before the test
        // checks any file; if it could not be lowered, nothing is written and the comparison
        // fails.
        const NoDescriptorsLeft exhausted;
        if (exhausted.isActive())
            FileAccess::WriteErrorLog(AppPath, QStringLiteral("message"),
                                      QStringLiteral("File Error"));
    });

    const QString unlogged = QStringLiteral("Not in Errorlog.txt (%1): ").arg(cause);
    // The creation failure is written like any entry with an error number: "Error #", then a space
    // for the sign, then EMFILE and its text.
    QCOMPARE(errorLines, QStringList({unlogged + CreationFailure + QLatin1Char(' ') +
                                          QString::number(EMFILE) + QStringLiteral(" - ") + cause,
                                      unlogged + QStringLiteral("File Error: message")}));
    QVERIFY(!QFile::exists(logPath()));
}

void tst_ErrorLog::pipeWithReaderNeverTakesALine_data()
{
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<Logged>("logged");
    QTest::newRow("link to a pipe with a reader") << FileKind::LinkToFifo << Logged::InFreshLog;
    QTest::newRow("pipe with a reader") << FileKind::Fifo << Logged::OnStandardError;
}

// A pipe that someone reads would take a line at once, and one nobody reads would block its
// writer: the log never writes into one, whatever names it, and never waits on one.
void tst_ErrorLog::pipeWithReaderNeverTakesALine()
{
    QFETCH(FileKind, kind);
    QFETCH(Logged, logged);
    FileKindFixture fixture(logPath());
    QCOMPARE(fixture.make(kind), QString());
    const QString pipe = kind == FileKind::Fifo ? logPath() : fixture.target();
    // O_NONBLOCK lets a reader open the pipe without waiting for a writer, so a writer's open
    // would succeed from then on.
    const int reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);

    const QStringList errorLines = standardErrorLines([] {
        FileAccess::WriteErrorLog(AppPath, QStringLiteral("message"), QStringLiteral("File Error"));
    });

    // Nothing to read: end of file, or no writer has come yet.
    char byte;
    // The read returns 0 or -1 with EAGAIN when nothing is there; any positive count means a byte
    // got through.
    const ssize_t read = ::read(reader, &byte, 1);
    ::close(reader);
    QVERIFY(read <= 0);
    QCOMPARE(fixture.disturbedNodes(), QStringList());
    if (logged == Logged::InFreshLog) {
        QCOMPARE(errorLines, QStringList());
        QVERIFY(!QFileInfo(logPath()).isSymLink());
        QCOMPARE(lastLine(), MessageLine);
    } else {
        QCOMPARE(errorLines.size(), 2);
        QCOMPARE(unloggedEntry(errorLines.at(1)), QStringLiteral("File Error: message"));
    }
}

void tst_ErrorLog::appendNeverGoesThroughToAPipe_data()
{
    QTest::addColumn<bool>("withReader");
    QTest::newRow("link to a pipe with a reader") << true;
    QTest::newRow("link to a pipe without a reader") << false;
}

// Below the log: an append that meets a pipe where the log was checked a moment before refuses
// it at once, reader or not, so the line goes to standard error.
void tst_ErrorLog::appendNeverGoesThroughToAPipe()
{
    QFETCH(bool, withReader);
    FileKindFixture fixture(logPath());
    QCOMPARE(fixture.make(FileKind::LinkToFifo), QString());
    // The reader is opened only in the row that needs it; -1 marks its absence.
    const int reader =
        withReader ? ::open(QFile::encodeName(fixture.target()).constData(), O_RDONLY | O_NONBLOCK)
                   : -1;
    QVERIFY(!withReader || reader >= 0);

    bool refused = false;
    try {
        // appendToFile is called directly, skipping the node check that WriteErrorLog makes first,
        // to show that the append itself refuses a pipe by throwing Failure.
        FileAccess::appendToFile(logPath(), "line\r\n");
    } catch (const Failure &) {
        refused = true;
    }

    char byte;
    const bool tookNothing = reader < 0 || ::read(reader, &byte, 1) <= 0;
    if (reader >= 0)
        ::close(reader);
    QVERIFY(refused);
    QVERIFY(tookNothing);
    // The link is left pointing at the pipe.
    QCOMPARE(QFileInfo(logPath()).symLinkTarget(), fixture.target());
}

void tst_ErrorLog::rotatedCopyIsNeverWiderThanTheLog_data()
{
    QTest::addColumn<int>("logMode");
    QTest::addColumn<int>("copyMode");
    // The copy keeps the log's read and write bits; execute bits are dropped, so 0750 becomes
    // 0640.
    QTest::newRow("owner only") << 0600 << 0600;
    QTest::newRow("group reads") << 0640 << 0640;
    QTest::newRow("everyone reads") << 0644 << 0644;
    QTest::newRow("read-only") << 0400 << 0400;
    QTest::newRow("executable") << 0750 << 0640;
}

// A full log kept elsewhere through a link is copied, under no umask at all, with the log's
// own permissions at most: no one may read the copy who could not read the log.
void tst_ErrorLog::rotatedCopyIsNeverWiderThanTheLog()
{
    QFETCH(int, logMode);
    QFETCH(int, copyMode);
    FileKindFixture fixture(logPath());
    QCOMPARE(fixture.make(FileKind::LinkToRegular, QByteArray(2048000, 'x')), QString());
    QCOMPARE(::chmod(QFile::encodeName(fixture.target()).constData(), mode_t(logMode)), 0);
    // With no umask, the copy's mode comes only from what the code sets; the old mask is restored
    // right after.
    const mode_t oldMask = ::umask(0);

    FileAccess::WriteErrorLog(AppPath, QStringLiteral("message"), QStringLiteral("File Error"));

    ::umask(oldMask);
    struct stat copy;
    // lstat does not follow links, so a link at the rotated name would fail S_ISREG.
    QCOMPARE(::lstat(QFile::encodeName(m_dir->filePath(RotatedName)).constData(), &copy), 0);
    QVERIFY(S_ISREG(copy.st_mode));
    // 07777 keeps the permission bits together with setuid, setgid and sticky, so any of those
    // would fail the comparison.
    QCOMPARE(int(copy.st_mode & 07777), copyMode);
}

QTEST_GUILESS_MAIN(tst_ErrorLog)
#include "tst_errorlog.moc"
