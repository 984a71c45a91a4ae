/*
 * Maps the mode name to its run object. DemoRun is the fallback, and readLabOptions() accepts only
 * the six names, so the fallback is reached only for demo.
 */
#include "LabRuns.h"

#include "DemoRun.h"
#include "IdleRun.h"
#include "Lab.h"
#include "RoundTripRun.h"
#include "SerialToTcpRun.h"
#include "SoakRun.h"
#include "TcpToSerialRun.h"

QObject *startRun(Lab &lab)
{
    const QString &mode = lab.options().mode;
    if (mode == QLatin1String("serial-to-tcp"))
        return new SerialToTcpRun(lab);
    if (mode == QLatin1String("tcp-to-serial"))
        return new TcpToSerialRun(lab);
    if (mode == QLatin1String("round-trip"))
        return new RoundTripRun(lab);
    if (mode == QLatin1String("soak"))
        return new SoakRun(lab);
    if (mode == QLatin1String("idle"))
        return new IdleRun(lab);
    return new DemoRun(lab);
}
