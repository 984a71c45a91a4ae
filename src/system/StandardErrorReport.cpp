/*
 * Turns the bridge's signals into lines on standard error. follow() always subscribes to message
 * boxes, and for Scope::Everything also to start-up, connection and device events. Each handler
 * formats one line, and report() writes it with a flush, so it appears at once even when standard
 * error is a pipe. Every connection has the bridge as its context, so none outlives it.
 */
#include "StandardErrorReport.h"
#include "bridge/Bridge.h"
#include "system/ProgramVersion.h"

#include <QFileInfo>
#include <QTextStream>

namespace StandardErrorReport
{

namespace
{

void report(const QString &line)
{
    QTextStream(stderr) << line << Qt::endl;
}

// The program's texts break lines with a bare carriage return.
void reportMessage(const MessageRequest &box)
{
    QString line = box.text;
    // Example: title "Error", text "Port busy\rTry later" and detail "code 5" give "Error: Port
    // busy / Try later (code 5)".
    line.replace(QLatin1Char('\r'), QStringLiteral(" / "));
    if (!box.detail.isEmpty())
        line += QStringLiteral(" (%1)").arg(box.detail);
    report(box.title + QStringLiteral(": ") + line);
}

QString server(const StoredSettings &settings)
{
    return QStringLiteral("server %1 port %2")
        .arg(settings.IPAddress, QString::number(settings.IPPort));
}

// A link is shown with the device it leads to, or with its target when that is missing.
QString describeDevice(const QString &path)
{
    const QFileInfo link(path);
    if (!link.isSymLink())
        return path;
    // canonicalFilePath is empty when the link's final target does not exist, which selects the
    // "(not present)" form.
    const QString device = link.canonicalFilePath();
    if (device.isEmpty())
        return QStringLiteral("%1 -> %2 (not present)").arg(path, link.symLinkTarget());
    return QStringLiteral("%1 -> %2").arg(path, device);
}

void reportStarting(const Bridge &bridge)
{
    const StoredSettings &settings = bridge.settings();
    report(QStringLiteral("velkbrix %1, folder %2, serial port Com %3 = %4 at %5 baud, %6, "
                          "Auto Reconnect %7")
               .arg(ProgramVersion, bridge.appPath(), QString::number(settings.CommPort),
                    describeDevice(bridge.MSComm1.devicePath(settings.CommPort)), settings.BaudRate,
                    server(settings),
                    isTrue(settings.AutoConnect) ? QStringLiteral("on") : QStringLiteral("off")));
}

QString serialDevice(const Bridge &bridge)
{
    return QStringLiteral("Serial device Com %1 (%2)")
        .arg(QString::number(bridge.MSComm1.commPort()), bridge.MSComm1.device());
}

void reportDevice(const Bridge &bridge, bool attached)
{
    // The device name is read from MSComm1 when the signal arrives, and only the wording depends
    // on attached.
    report(serialDevice(bridge) + (attached ? QStringLiteral(" is back")
                                            : QStringLiteral(" is gone; it is opened again "
                                                             "when it returns")));
}

void followEverything(Bridge &bridge)
{
    QObject::connect(&bridge, &Bridge::starting, &bridge, [&bridge] { reportStarting(bridge); });
    QObject::connect(&bridge, &Bridge::connectionChanged, &bridge, [&bridge](bool connected) {
        // A false state writes nothing here; losses are written from connectionLost.
        if (connected)
            report(QStringLiteral("Connected to ") + server(bridge.settings()));
    });
    QObject::connect(&bridge, &Bridge::connectionLost, &bridge, [&bridge] {
        report(QStringLiteral("Connection to %1 lost").arg(server(bridge.settings())));
    });
    QObject::connect(&bridge, &Bridge::deviceAttachedChanged, &bridge,
                     [&bridge](bool attached) { reportDevice(bridge, attached); });
    QObject::connect(&bridge, &Bridge::serialPortOpened, &bridge,
                     [&bridge] { report(serialDevice(bridge) + QStringLiteral(" is open")); });
}

} // namespace

void follow(Bridge &bridge, Scope scope)
{
    // Message boxes are written in both scopes; the service and the windowless desktop add the
    // rest.
    QObject::connect(&bridge, &Bridge::messageBox, &bridge, &reportMessage);
    if (scope == Scope::Everything)
        followEverything(bridge);
}

} // namespace StandardErrorReport
