/*
 * Writes one-line reports of the bridge's set-up and later events to standard error, but only
 * under the offscreen platform. starting() formats the global Settings as they stand when it is
 * called. follow() connects to the window's socket and serial port signals with the window as
 * context, so the connections end when the window does. The display is checked again for each line
 * written.
 */
#include "HeadlessReport.h"
#include "DisplayFallback.h"
#include "bridge/Variables.h"
#include "system/ProgramVersion.h"
#include "windows/frmMain.h"

#include <QFileInfo>
#include <QTextStream>

using Variables::Settings;

namespace HeadlessReport
{

namespace
{

void report(const QString &line)
{
    // hasDisplay asks QGuiApplication for the platform name, so nothing can be reported before the
    // application object exists.
    if (!DisplayFallback::hasDisplay())
        QTextStream(stderr) << line << Qt::endl;
}

QString server()
{
    return QStringLiteral("server %1 port %2")
        .arg(Settings.IPAddress, QString::number(Settings.IPPort));
}

// A link is shown with the device it leads to, or with its target when that is missing.
QString describeDevice(const QString &path)
{
    const QFileInfo link(path);
    if (!link.isSymLink())
        return path;
    // canonicalFilePath follows every link and is empty when the last target is missing, which
    // picks the "(not present)" form.
    const QString device = link.canonicalFilePath();
    if (device.isEmpty())
        return QStringLiteral("%1 -> %2 (not present)").arg(path, link.symLinkTarget());
    return QStringLiteral("%1 -> %2").arg(path, device);
}

void serialDeviceChanged(const SerialPortControl &port, bool attached)
{
    // With Comm Port 1, a report reads "Serial device Com 1 (…) is back" or "… is gone; it is
    // opened again when it returns".
    const QString device = QStringLiteral("Serial device Com %1 (%2)")
                               .arg(QString::number(port.commPort()), port.device());
    report(attached ? device + QStringLiteral(" is back")
                    : device + QStringLiteral(" is gone; it is opened again when it returns"));
}

} // namespace

void starting(const SerialPortControl &port)
{
    report(QStringLiteral("velkbrix %1, folder %2, serial port Com %3 = %4 at %5 baud, %6, "
                          "Auto Reconnect %7")
               .arg(ProgramVersion, Settings.AppPath, QString::number(Settings.CommPort),
                    describeDevice(port.devicePath(Settings.CommPort)), Settings.BaudRate, server(),
                    isTrue(Settings.AutoConnect) ? QStringLiteral("on") : QStringLiteral("off")));
}

void follow(frmMain &window)
{
    QObject::connect(&window.scktServer, &SocketControl::connectCompleted, &window,
                     [] { report(QStringLiteral("Connected to ") + server()); });
    QObject::connect(&window.scktServer, &SocketControl::disconnected, &window,
                     [] { report(QStringLiteral("Connection to %1 lost").arg(server())); });
    const SerialPortControl &port = window.MSComm1;
    // The lambda holds a reference to MSComm1, a member of the window that is also the
    // connection's context, so the reference lasts as long as the connection.
    QObject::connect(&window.MSComm1, &SerialPortControl::attachedChanged, &window,
                     [&port](bool attached) { serialDeviceChanged(port, attached); });
}

} // namespace HeadlessReport
