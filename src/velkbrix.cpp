// The desktop program: the bridge and its window. With no display it runs on the offscreen
// platform, reporting on standard error as the service does.
#include "bridge/Bridge.h"
#include "bridge/StandardErrorReport.h"
#include "system/PlatformChatter.h"
#include "system/ProgramStart.h"
#include "system/ShutdownSignals.h"
#include "windows/DisplayFallback.h"
#include "windows/frmMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const CommandLine::Options options = ProgramStart::begin(argc, argv);
    if (options.exitStatus)
        return *options.exitStatus;
    DisplayFallback::useOffscreenWithoutDisplay();
    PlatformChatter::silence();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("velkbrix"));

    Bridge bridge;
    const StandardErrorReport report(bridge, DisplayFallback::hasDisplay()
                                                 ? StandardErrorReport::Scope::Messages
                                                 : StandardErrorReport::Scope::Everything);
    frmMain window(bridge);
    ShutdownSignals::stopOnRequest(&window, [&window] { window.close(); });
    bridge.Form_Load(ProgramStart::folder(options));
    // A stop requested while a start-up box was open has shut down already.
    if (bridge.isUnloaded())
        return 0;
    window.show();
    return app.exec();
}
