/*
 * Turns the command line into LabOptions. The parser is given one mode argument and options with
 * defaults, and exactly one of the six modes must be named. Every number is checked against a
 * range, and a --bytes of 0 is replaced by the mode's default. Any wrong argument prints the
 * reason and the help and ends the process with code 2, so readLabOptions() only ever returns
 * options that passed every check.
 */
#include "LabOptions.h"

#include <QCommandLineParser>
#include <QDir>

#include <cstdio>
#include <cstdlib>

namespace
{

// The list serves three uses: the help text, the positional argument's syntax and the check that
// the mode is known.
const QStringList Modes{QStringLiteral("demo"),          QStringLiteral("idle"),
                        QStringLiteral("serial-to-tcp"), QStringLiteral("tcp-to-serial"),
                        QStringLiteral("round-trip"),    QStringLiteral("soak")};

[[noreturn]] void refuse(const QCommandLineParser &parser, const QString &why)
{
    // The reason comes first, then the full help, on stderr. Exit code 2 tells a script that the
    // arguments were wrong, as opposed to a run that failed (1).
    std::fprintf(stderr, "velk-lab: %s\n\n%s", qPrintable(why), qPrintable(parser.helpText()));
    std::exit(2);
}

// Reads an option as a whole number within low..high inclusive. Text that is not a number fails
// toLongLong and is refused like an out-of-range value. For example, --port 70000 and --port x are
// both refused, while --port 0 is accepted. Every numeric option has a default, so the value is
// present even when the option is not given.
qint64 number(const QCommandLineParser &parser, const QString &name, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 value = parser.value(name).toLongLong(&ok);
    if (!ok || value < low || value > high)
        refuse(
            parser,
            QStringLiteral("--%1 wants a whole number from %2 to %3").arg(name).arg(low).arg(high));
    return value;
}

// dir and avoid have no default. values() later collects each --avoid given, in order.
void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Plays the Switcher on a pseudo-terminal and the Server Module on "
                       "127.0.0.1, for a bridge between them.\nModes: ") +
        Modes.join(QStringLiteral(", ")));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("mode"), Modes.join(QLatin1Char('|')));
    parser.addOptions({
        {QStringLiteral("dir"), QStringLiteral("Program folder to link comN in."),
         QStringLiteral("folder")},
        {QStringLiteral("com"), QStringLiteral("Serial port number N (1)."), QStringLiteral("n"),
         QStringLiteral("1")},
        {QStringLiteral("port"), QStringLiteral("Listening port, 0 for any (1260)."),
         QStringLiteral("port"), QStringLiteral("1260")},
        {QStringLiteral("bytes"),
         QStringLiteral(
             "Load size in bytes (serial-to-tcp 20000000, tcp-to-serial 4 s of --rate)."),
         QStringLiteral("n"), QStringLiteral("0")},
        {QStringLiteral("rate"), QStringLiteral("tcp-to-serial pace, bytes/s (1000000)."),
         QStringLiteral("n"), QStringLiteral("1000000")},
        {QStringLiteral("count"), QStringLiteral("round-trip messages (2000)."),
         QStringLiteral("n"), QStringLiteral("2000")},
        {QStringLiteral("size"), QStringLiteral("round-trip message size (32)."),
         QStringLiteral("n"), QStringLiteral("32")},
        {QStringLiteral("seconds"), QStringLiteral("idle or soak duration (10)."),
         QStringLiteral("n"), QStringLiteral("10")},
        {QStringLiteral("seed"), QStringLiteral("soak random seed, 0 for a new one (0)."),
         QStringLiteral("n"), QStringLiteral("0")},
        {QStringLiteral("timeout"), QStringLiteral("Upper bound of a run, seconds (60)."),
         QStringLiteral("n"), QStringLiteral("60")},
        {QStringLiteral("avoid"),
         QStringLiteral("Do not use this terminal (/dev/pts/N); may be repeated."),
         QStringLiteral("path")},
    });
}

// The size of a load when --bytes is not given: 20 MB one way, four seconds of pacing the other.
qint64 defaultBytes(const LabOptions &options)
{
    if (options.mode == QLatin1String("serial-to-tcp"))
        return 20000000;
    // For example, the default rate of 1000000 gives 4000000 bytes. Every mode other than
    // serial-to-tcp also gets this value, used or not.
    return options.rate * 4;
}

} // namespace

LabOptions readLabOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    describe(parser);
    // process() handles --help and unknown options itself, ending the process before the checks
    // below.
    parser.process(arguments);
    const QStringList positional = parser.positionalArguments();
    // Zero or several positional arguments, or a name outside Modes, are all refused.
    if (positional.size() != 1 || !Modes.contains(positional.first()))
        refuse(parser, QStringLiteral("name one mode"));

    LabOptions options;
    options.mode = positional.first();
    options.dir = parser.value(QStringLiteral("dir"));
    // The folder must exist now, so a missing one is reported here and not as a link failure after
    // the terminal is open.
    if (!options.dir.isEmpty() && !QDir(options.dir).exists())
        refuse(parser, QStringLiteral("no folder %1").arg(options.dir));
    // Each range fits the type it is cast to (65535 for quint16, 0xffffffff for quint32), so no
    // cast truncates.
    options.com = int(number(parser, QStringLiteral("com"), 1, 255));
    options.port = quint16(number(parser, QStringLiteral("port"), 0, 65535));
    options.rate = number(parser, QStringLiteral("rate"), 1, 1000000000);
    options.bytes = number(parser, QStringLiteral("bytes"), 0, 1000000000);
    options.count = int(number(parser, QStringLiteral("count"), 1, 10000000));
    options.size = int(number(parser, QStringLiteral("size"), 1, 65536));
    options.seconds = int(number(parser, QStringLiteral("seconds"), 1, 86400));
    options.timeout = int(number(parser, QStringLiteral("timeout"), 1, 86400));
    options.seed = quint32(number(parser, QStringLiteral("seed"), 0, 0xffffffff));
    options.avoid = parser.values(QStringLiteral("avoid"));
    // Done last because defaultBytes() needs both the mode and the checked rate.
    if (options.bytes == 0)
        options.bytes = defaultBytes(options);
    return options;
}
