#include "system/DisplayFallback.h"
#include "system/ShutdownSignals.h"
#include "windows/frmMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    ShutdownSignals::catchSignals();
    DisplayFallback::useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("velkbrix"));

    frmMain window;
    ShutdownSignals::closeOnTerminate(&window);
    window.Form_Load(QCoreApplication::applicationDirPath());
    // A stop requested while a start-up box was open has shut down already.
    if (window.isUnloaded())
        return 0;
    window.show();
    return app.exec();
}
