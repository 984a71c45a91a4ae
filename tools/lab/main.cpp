#include "Lab.h"
#include "LabOptions.h"
#include "LabRuns.h"
#include "QuitOnSignal.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velk-lab"));
    const LabOptions options = readLabOptions(QCoreApplication::arguments());

    Lab lab(options);
    if (!lab.setUp())
        return 2;
    startRun(lab);

    // Stopping the demo is its normal end; stopping a measured run leaves it unfinished.
    const int stoppedCode = options.mode == QLatin1String("demo") ? 0 : 1;
    QuitOnSignal quit;
    QObject::connect(&quit, &QuitOnSignal::received, &app,
                     [stoppedCode] { QCoreApplication::exit(stoppedCode); });
    return QCoreApplication::exec();
}
