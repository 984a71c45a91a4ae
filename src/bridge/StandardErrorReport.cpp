/*
 * Writes the bridge's signals as lines on standard error. Every message box becomes one line in
 * either scope. With Scope::Everything, start-up, connections and the serial device's changes are
 * followed too, and every line goes through RepeatedLines, which sums up lines that keep coming;
 * with Messages each box is written directly. The server and serial device names are built from
 * the bridge's state at the moment each line is written. The destructor flushes whatever
 * RepeatedLines still holds back.
 */
#include "StandardErrorReport.h"
#include "Bridge.h"
#include "system/OperatorHints.h"
#include "system/ProgramVersion.h"

#include <QFileInfo>
#include <QTextStream>

namespace
{

void writeLine(const QString &line)
{
    // Qt::endl flushes each line, so it appears at once in a terminal or the journal.
    QTextStream(stderr) << line << Qt::endl;
}

// A link is shown with the device it leads to, or with its target when that is missing.
QString describeDevice(const QString &path)
{
    const QFileInfo link(path);
    if (!link.isSymLink())
        return path;
    // canonicalFilePath is empty when the link's target does not exist, and then the raw target is
    // shown instead.
    const QString device = link.canonicalFilePath();
    if (device.isEmpty())
        return QStringLiteral("%1 -> %2 (not present)").arg(path, link.symLinkTarget());
    return QStringLiteral("%1 -> %2").arg(path, device);
}

} // namespace

StandardErrorReport::StandardErrorReport(Bridge &bridge, Scope scope, RepeatedLines::Clock clock)
    : m_bridge(bridge), m_scope(scope), m_repeats(&writeLine, std::move(clock))
{
    // Message boxes are followed in both scopes; the other signals only with Everything.
    connect(&bridge, &Bridge::messageBox, this, &StandardErrorReport::reportMessage);
    if (scope == Scope::Everything)
        followEverything();
}

StandardErrorReport::~StandardErrorReport()
{
    m_repeats.flush();
}

void StandardErrorReport::followEverything()
{
    connect(&m_bridge, &Bridge::starting, this, &StandardErrorReport::reportStarting);
    connect(&m_bridge, &Bridge::connectionChanged, this, &StandardErrorReport::reportConnection);
    connect(&m_bridge, &Bridge::connectionLost, this,
            [this] { reportState(QStringLiteral("Connection to %1 lost").arg(server())); });
    connect(&m_bridge, &Bridge::deviceAttachedChanged, this, [this](bool attached) {
        reportDevice(attached ? QStringLiteral(" is back")
                              : QStringLiteral(" is gone; it is opened again when it returns"));
    });
    connect(&m_bridge, &Bridge::serialPortOpened, this,
            [this] { reportDevice(QStringLiteral(" is open")); });
}

// With a display each line stands for a box someone dismissed, so none is held back.
void StandardErrorReport::report(const QString &line)
{
    if (m_scope == Scope::Everything)
        m_repeats.write(line);
    else
        writeLine(line);
}

// A connection or device that comes back after going away is told again, once; only one
// that keeps coming and going is summed up.
void StandardErrorReport::reportState(const QString &line)
{
    m_repeats.write(line, 2);
}

// The program's texts break lines with a bare carriage return.
void StandardErrorReport::reportMessage(const MessageRequest &box)
{
    QString line = box.text;
    // "Error ... in use.\rPlease verify ..." becomes "Error ... in use. / Please verify ...",
    // keeping the box on one line.
    line.replace(QLatin1Char('\r'), QStringLiteral(" / "));
    if (!box.detail.isEmpty())
        line += QStringLiteral(" (%1)").arg(box.detail);
    if (m_scope == Scope::Everything)
        line += OperatorHints::withoutSetupScreen(box.text, m_bridge.appPath(),
                                                  m_bridge.settings().CommPort);
    // The line starts with the box's title, as in "Serial Error: Error opening Serial Port. ...".
    report(box.title + QStringLiteral(": ") + line);
}

void StandardErrorReport::reportStarting()
{
    const StoredSettings &settings = m_bridge.settings();
    report(QStringLiteral("velkbrix %1, folder %2, serial port Com %3 = %4 at %5 baud, %6, "
                          "Auto Reconnect %7")
               .arg(ProgramVersion, m_bridge.appPath(), QString::number(settings.CommPort),
                    describeDevice(m_bridge.MSComm1.devicePath(settings.CommPort)),
                    settings.BaudRate, server(),
                    isTrue(settings.AutoConnect) ? QStringLiteral("on") : QStringLiteral("off")));
}

void StandardErrorReport::reportConnection(bool connected)
{
    // Only a connection being made is written here; a loss arrives through connectionLost instead.
    if (connected)
        reportState(QStringLiteral("Connected to ") + server());
}

void StandardErrorReport::reportDevice(const QString &change)
{
    reportState(serialDevice() + change);
}

QString StandardErrorReport::server() const
{
    return QStringLiteral("server %1 port %2")
        .arg(m_bridge.settings().IPAddress, QString::number(m_bridge.settings().IPPort));
}

QString StandardErrorReport::serialDevice() const
{
    // Uses the port's own current number rather than the stored setting.
    return QStringLiteral("Serial device Com %1 (%2)")
        .arg(QString::number(m_bridge.MSComm1.commPort()), m_bridge.MSComm1.device());
}
