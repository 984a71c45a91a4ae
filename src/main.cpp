/*
 * Starts the program. The command line is read before any application object exists, so --help,
 * --version and mistakes end the program at once with their status. Signal handling, the display
 * platform and the message filter are then set before QApplication is made. Last, the main window
 * loads from the chosen folder and the event loop runs.
 */
#include "system/CommandLine.h"
#include "system/DisplayFallback.h"
#include "system/PlatformChatter.h"
#include "system/ShutdownSignals.h"
#include "system/StandardStreams.h"
#include "windows/frmMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    StandardStreams::prepare();
    const CommandLine::Options options = CommandLine::read(argc, argv);
    if (options.exitStatus)
        return *options.exitStatus;
    ShutdownSignals::catchSignals();
    DisplayFallback::useOffscreenWithoutDisplay();
    PlatformChatter::silence();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("velkbrix"));

    frmMain window;
    ShutdownSignals::closeOnTerminate(&window);
    // An empty folder stands for the executable's own, which only the application object can
    // report.
    window.Form_Load(options.folder.isEmpty() ? QCoreApplication::applicationDirPath()
                                              : options.folder);
    // A stop requested while a start-up box was open has shut down already.
    if (window.isUnloaded())
        return 0;
    window.show();
    return app.exec();
}
