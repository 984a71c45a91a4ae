#include "tcpComm.h"
#include "controls/Failure.h"
#include "windows/MessageBox.h"
#include "windows/frmMain.h"

#include <QLabel>

using Variables::Settings;

namespace tcpComm
{

namespace
{

void closeSocket(SocketControl &socket)
{
    socket.setAction(SocketControl::CloseAction);
    socket.disconnectSocket();
}

} // namespace

void PrepareSocket()
{
    SocketControl &socket = frmMain::instance()->scktServer;
    socket.setAddressFamily(SocketControl::AddressFamilyInternet);
    socket.setProtocol(0);
    socket.setSocketType(SocketControl::SocketTypeStream);
    socket.setBlocking(false);
}

void ConnectToServer()
{
    SocketControl &socket = frmMain::instance()->scktServer;
    try {
        PrepareSocket();
        socket.setHostAddress(Settings.IPAddress);
        socket.setRemotePort(Settings.IPPort);
        if (socket.connectSocket() == 0)
            return;
        closeSocket(socket);
        MessageBox::show(QStringLiteral("Unable to connect to remote host"));
    } catch (const Failure &) {
        // A socket that refuses its settings leaves everything as it was.
    }
}

void DisconnectFromServer()
{
    frmMain &window = *frmMain::instance();
    closeSocket(window.scktServer);
    window.mnuConnect->setText(frmMain::ConnectCaption);
    ShowConnectStatus(FlagFalse);
    Settings.Connected = FlagFalse;
}

void ShowConnectStatus(Flag isConnected)
{
    frmMain &window = *frmMain::instance();
    if (isTrue(isConnected)) {
        window.lblConnect->setText(QStringLiteral("Connected to Server Module"));
        window.shpStatus->setFillColor(Indicator::Lit);
    } else {
        window.lblConnect->setText(QStringLiteral("Not Connected"));
        window.shpStatus->setFillColor(Indicator::Off);
    }
}

// No queue and no retry: what the connection cannot take now is dropped.
void SendToServer(const QByteArray &text)
{
    frmMain &window = *frmMain::instance();
    window.lightNetworkIndicator();
    try {
        window.scktServer.write(text);
    } catch (const Failure &) {
    }
}

// One byte per write, as the port expects; the port sends them in one transfer at the end.
void SendToSerial(QByteArray text)
{
    SerialPortControl &port = frmMain::instance()->MSComm1;
    if (!port.portOpen())
        return;
    frmMain::instance()->lightSerialIndicator();
    try {
        for (qsizetype i = 0; i < text.size(); ++i)
            port.output(QByteArrayView(text.constData() + i, 1));
    } catch (const Failure &) {
        // Bytes past a full transmit buffer are dropped; those before it still go out.
    }
    port.flush();
}

} // namespace tcpComm
