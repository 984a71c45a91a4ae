/*
 * Runs start-up and shut-down. Form_Load resolves the folder, reads the settings, gives the serial
 * port its link folder and emits starting. It then opens the serial port and the socket and makes
 * the first connection attempt, stopping at the first step that fails with a critical box.
 * Form_Unload stops the poll timer and writes the settings, once.
 */
#include "AppPath.h"
#include "Bridge.h"
#include "controls/Failure.h"
#include "files/FileAccess.h"
#include "system/DeviceAccess.h"

namespace
{

constexpr int BufferSize = 32000;
// Appended to the stored speed, so "9600" becomes "9600,n,8,1".
const QString LineFormat = QStringLiteral(",n,8,1");

} // namespace

// A failure on either side is reported and ends start-up there.
void Bridge::Form_Load(const QString &programFolder)
{
    m_appPath = resolveAppPath(programFolder);
    // The reader's result is not checked; start-up goes on with whatever it left in m_settings.
    FileAccess::ReadConfigFile(m_appPath, m_settings);
    MSComm1.setPortDirectory(m_appPath);
    emit starting();
    if (!prepareSerialPort())
        return;
    // The socket is prepared only after the serial port is open.
    if (!prepareSocket())
        return;
    ConnectToServer();
}

// The system's reason goes to standard error only; the box keeps its own words.
bool Bridge::prepareSerialPort()
{
    try {
        // The buffer sizes are set on each call, including when the port is already open; only a
        // closed port is opened.
        MSComm1.setInBufferSize(BufferSize);
        MSComm1.setOutBufferSize(BufferSize);
        if (!MSComm1.portOpen())
            openSerialPort();
        return true;
    } catch (const Failure &failure) {
        showMessage(
            QStringLiteral("Error opening Serial Port.  Com %1 may not exist or is "
                           "already in use.\r"
                           "Please verify this port is available and restart the "
                           "Server Module\r"
                           "or select another port from the setup screen.")
                .arg(m_settings.CommPort),
            QStringLiteral("Serial Error"), MessageRequest::Icon::Critical,
            DeviceAccess::explainOpenFailure(MSComm1.device(), failure.description(), m_program));
        return false;
    }
}

void Bridge::openSerialPort()
{
    // The line settings and the port number are set before the port is opened.
    MSComm1.setSettings(m_settings.BaudRate + LineFormat);
    MSComm1.setCommPort(m_settings.CommPort);
    MSComm1.setPortOpen(true);
}

bool Bridge::prepareSocket()
{
    try {
        PrepareSocket();
        return true;
    } catch (const Failure &) {
        showMessage(QStringLiteral("Error opening IP Port.  Port %1 may already be in use.\r"
                                   "Please verify this IP Port is available and restart the "
                                   "Server Module\r"
                                   "or select another IP Port from the setup screen.")
                        .arg(m_settings.IPPort),
                    QStringLiteral("IP Error"), MessageRequest::Icon::Critical);
        return false;
    }
}

// The poll timer stops first, so that no tick asks for a new box while shut-down runs.
void Bridge::Form_Unload()
{
    // A second call returns here, so the settings file is written at most once.
    if (m_unloaded)
        return;
    m_unloaded = true;
    tmrPoll.stop();
    FileAccess::WriteConfigFile(m_appPath, m_settings);
}
