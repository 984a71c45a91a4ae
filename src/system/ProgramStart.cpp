/*
 * Readies the process before the application object exists, then names the bridge's folder once it
 * does.
 */
#include "ProgramStart.h"
#include "ShutdownSignals.h"
#include "StandardStreams.h"

#include <QCoreApplication>

namespace ProgramStart
{

CommandLine::Options begin(int &argc, char **argv)
{
    StandardStreams::prepare();
    CommandLine::Options options = CommandLine::read(argc, argv);
    // No signal handler is set when the program is about to end with that status.
    if (!options.exitStatus)
        ShutdownSignals::catchSignals();
    return options;
}

QString folder(const CommandLine::Options &options)
{
    return options.folder.isEmpty() ? QCoreApplication::applicationDirPath() : options.folder;
}

} // namespace ProgramStart
