/*
 * Starts Xvfb as a child process, reads the display number it writes to standard output and keeps
 * it as the display name; the destructor sends it SIGTERM and waits for it to exit.
 */
#include "VirtualDisplay.h"

#include <QStandardPaths>
#include <QTest>

namespace
{

const QString Program = QStringLiteral("Xvfb");

} // namespace

VirtualDisplay::~VirtualDisplay()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        m_server.waitForFinished();
    }
}

bool VirtualDisplay::isInstalled()
{
    return !QStandardPaths::findExecutable(Program).isEmpty();
}

// With -displayfd the server chooses a free display and writes its number once it is ready.
bool VirtualDisplay::start()
{
    // Standard error goes to the test's own output, leaving standard output for the display number
    // alone.
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(Program,
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("800x600x24")});
    // qWaitFor gives up after its default of 5 s, so a server that never reports a number makes
    // start fail.
    if (!m_server.waitForStarted() || !QTest::qWaitFor([this] { return m_server.canReadLine(); }))
        return false;
    bool isNumber = false;
    const int number = m_server.readLine().trimmed().toInt(&isNumber);
    if (!isNumber)
        return false;
    // A line "99\n" is trimmed to "99" and gives ":99".
    m_name = QStringLiteral(":%1").arg(number);
    return true;
}
