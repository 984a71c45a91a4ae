// The service program: the bridge without a window, for a machine with no display. Every
// message box is a line on standard error, and the program carries on as if it had been
// dismissed.
#include "bridge/Bridge.h"
#include "bridge/StandardErrorReport.h"
#include "system/PlatformChatter.h"
#include "system/ProgramStart.h"
#include "system/ShutdownSignals.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    const CommandLine::Options options = ProgramStart::begin(argc, argv);
    if (options.exitStatus)
        return *options.exitStatus;
    PlatformChatter::silence();
    // Qt's own event loop costs fewer system calls per block than GLib's, which wakes
    // itself whenever a socket notifier is switched on or off; a setting of the user's wins.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("velkbrix"));

    Bridge bridge(DeviceAccess::Program::Service);
    const StandardErrorReport report(bridge, StandardErrorReport::Scope::Everything);
    // exit(), not quit(): a quit request would come back here as one more stop.
    ShutdownSignals::stopOnRequest(&bridge, [&bridge] {
        bridge.Form_Unload();
        QCoreApplication::exit(0);
    });
    bridge.Form_Load(ProgramStart::folder(options));
    return app.exec();
}
