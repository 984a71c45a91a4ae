#include "system/DisplayFallback.h"
#include "system/ShutdownSignals.h"
#include "windows/frmMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    DisplayFallback::useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("velkbrix"));

    frmMain window;
    ShutdownSignals::closeOnTerminate(&window);
    window.Form_Load(QCoreApplication::applicationDirPath());
    window.show();
    return app.exec();
}
