#include "MessageBox.h"
#include "bridge/Variables.h"
#include "bridge/tcpComm.h"
#include "controls/Failure.h"
#include "files/FileAccess.h"
#include "frmMain.h"
#include "system/DeviceAccess.h"
#include "system/HeadlessReport.h"

#include <QApplication>
#include <QCloseEvent>

using Variables::Settings;

namespace
{

constexpr int BufferSize = 32000;
const QString LineFormat = QStringLiteral(",n,8,1");

// The system's reason goes to standard error only; the box keeps its own words.
void showSerialError(const QString &reason)
{
    MessageBox::show(QStringLiteral("Error opening Serial Port.  Com %1 may not exist or is "
                                    "already in use.\r"
                                    "Please verify this port is available and restart the "
                                    "Server Module\r"
                                    "or select another port from the setup screen.")
                         .arg(Settings.CommPort),
                     QStringLiteral("Serial Error"), MessageBox::Icon::Critical, reason);
}

void showNetworkError()
{
    MessageBox::show(QStringLiteral("Error opening IP Port.  Port %1 may already be in use.\r"
                                    "Please verify this IP Port is available and restart the "
                                    "Server Module\r"
                                    "or select another IP Port from the setup screen.")
                         .arg(Settings.IPPort),
                     QStringLiteral("IP Error"), MessageBox::Icon::Critical);
}

} // namespace

// A failure on either side is reported and ends start-up there; the window is shown anyway.
void frmMain::Form_Load(const QString &programFolder)
{
    Settings.AppPath = Variables::resolveAppPath(programFolder);
    FileAccess::ReadConfigFile();
    MSComm1.setPortDirectory(Settings.AppPath);
    HeadlessReport::starting(MSComm1);
    if (!prepareSerialPort())
        return;
    if (!prepareSocket())
        return;
    tcpComm::ConnectToServer();
}

bool frmMain::prepareSerialPort()
{
    try {
        MSComm1.setInBufferSize(BufferSize);
        MSComm1.setOutBufferSize(BufferSize);
        if (!MSComm1.portOpen())
            openSerialPort();
        return true;
    } catch (const Failure &failure) {
        showSerialError(DeviceAccess::explainOpenFailure(MSComm1.device(), failure.description()));
        return false;
    }
}

void frmMain::openSerialPort()
{
    MSComm1.setSettings(Settings.BaudRate + LineFormat);
    MSComm1.setCommPort(Settings.CommPort);
    MSComm1.setPortOpen(true);
}

bool frmMain::prepareSocket()
{
    try {
        tcpComm::PrepareSocket();
        return true;
    } catch (const Failure &) {
        showNetworkError();
        return false;
    }
}

void frmMain::closeEvent(QCloseEvent *event)
{
    if (!m_unloaded)
        Form_Unload();
    event->accept();
}

// Every window still open goes with the main window, dialogs included. The poll timer stops
// first, so that no tick opens a new box while the open ones are closing.
void frmMain::Form_Unload()
{
    m_unloaded = true;
    tmrPoll.stop();
    FileAccess::WriteConfigFile();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (*it != this && (*it)->isVisible())
            (*it)->close();
    }
}
