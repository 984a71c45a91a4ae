#include "CommandLine.h"
#include "system/ProgramFolder.h"
#include "system/ProgramVersion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <filesystem>
#include <system_error>

namespace CommandLine
{

namespace
{

const QString ProgramName = QStringLiteral("velkbrix");

const QCommandLineOption HelpOption(QStringLiteral("help"),
                                    QStringLiteral("Shows this help and exits."));
const QCommandLineOption VersionOption(QStringLiteral("version"),
                                       QStringLiteral("Shows the version and exits."));
const QCommandLineOption FolderOption(
    QStringLiteral("folder"),
    QStringLiteral("Keeps velkbrix.ini, Errorlog.txt and the serial port links comN in DIR, "
                   "which is created when missing. Without it they are kept beside the "
                   "program, or in $XDG_DATA_HOME/velkbrix (~/.local/share/velkbrix) when "
                   "the program's folder cannot be written."),
    QStringLiteral("DIR"));

const QString Description = QStringLiteral(
    "VELK Serial to IP: copies every byte between one serial port and one TCP server.\n"
    "Serial port N is the link comN in the program's folder when there is one, else\n"
    "/dev/ttyS(N-1). SIGTERM, SIGINT or SIGHUP (unless ignored, as under nohup)\n"
    "writes velkbrix.ini and ends the program.\n"
    "Exit status: 0 after a normal end, 1 when the folder cannot be created, 2 for a\n"
    "mistake on the command line.");

QStringList argumentList(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// The usage names the program as it was started, which takes an application object; a
// core one needs no display.
QString helpText(const QCommandLineParser &parser, int &argc, char **argv)
{
    const QCoreApplication application(argc, argv);
    return parser.helpText();
}

Options answered(FILE *stream, const QString &text, int exitStatus)
{
    QTextStream(stream) << text;
    return {exitStatus, {}};
}

Options refused(const QString &mistake, const QCommandLineParser &parser, int &argc, char **argv)
{
    return answered(stderr, mistake + QLatin1Char('\n') + helpText(parser, argc, argv), UsageError);
}

// Kept absolute, so everything that names it names it the same way.
Options useFolder(const QString &path)
{
    const QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
    if (error) {
        return answered(stderr,
                        QStringLiteral("%1: cannot create the folder %2: %3\n")
                            .arg(ProgramName, folder, QString::fromLocal8Bit(error.message())),
                        FolderUnusable);
    }
    return {std::nullopt, folder};
}

// Where the program's file is, as QCoreApplication::applicationDirPath() finds it, but before
// there is an application object.
QString executableFolder(const char *argv0)
{
    QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (path.isEmpty()) {
        const QString name = QFile::decodeName(argv0);
        path = name.contains(QLatin1Char('/')) ? name : QStandardPaths::findExecutable(name);
    }
    return QFileInfo(QFileInfo(path).canonicalFilePath()).path();
}

// Beside the program, or where this user keeps data when it may not write there; the program
// says which, as it would for a folder it could not create.
Options defaultFolder(const char *argv0)
{
    const QString executable = executableFolder(argv0);
    const ProgramFolder::Choice choice =
        ProgramFolder::choose(executable, ProgramFolder::Environment::current());
    if (!choice.failure.isEmpty())
        return answered(stderr, choice.failure + QLatin1Char('\n'), FolderUnusable);
    if (!choice.note.isEmpty())
        QTextStream(stderr) << choice.note << QLatin1Char('\n');
    return {std::nullopt, choice.folder == executable ? QString() : choice.folder};
}

} // namespace

Options read(int &argc, char **argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(Description);
    parser.addOptions({HelpOption, VersionOption, FolderOption});
    // A word after one dash is one option, so that a mistake such as Qt's own "-platform"
    // is named whole, not letter by letter.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (!parser.parse(argumentList(argc, argv)))
        return refused(parser.errorText(), parser, argc, argv);
    if (!parser.positionalArguments().isEmpty()) {
        const QString unexpected = parser.positionalArguments().constFirst();
        return refused(QStringLiteral("Unexpected argument '%1'.").arg(unexpected), parser, argc,
                       argv);
    }
    if (parser.isSet(HelpOption))
        return answered(stdout, helpText(parser, argc, argv), 0);
    if (parser.isSet(VersionOption))
        return answered(stdout, ProgramName + QLatin1Char(' ') + ProgramVersion + QLatin1Char('\n'),
                        0);
    if (!parser.isSet(FolderOption))
        return defaultFolder(argv[0]);
    if (parser.value(FolderOption).isEmpty())
        return refused(QStringLiteral("The folder name is empty."), parser, argc, argv);
    return useFolder(parser.value(FolderOption));
}

} // namespace CommandLine
