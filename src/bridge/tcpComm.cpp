#include "Bridge.h"
#include "controls/Failure.h"

namespace
{

void closeSocket(SocketControl &socket)
{
    socket.setAction(SocketControl::CloseAction);
    socket.disconnectSocket();
}

} // namespace

// An IPv4 stream socket that never blocks; raises Failure when the socket refuses.
void Bridge::PrepareSocket()
{
    scktServer.setAddressFamily(SocketControl::AddressFamilyInternet);
    scktServer.setProtocol(0);
    scktServer.setSocketType(SocketControl::SocketTypeStream);
    scktServer.setBlocking(false);
}

void Bridge::ConnectToServer()
{
    try {
        PrepareSocket();
        scktServer.setHostAddress(m_settings.IPAddress);
        scktServer.setRemotePort(m_settings.IPPort);
        if (scktServer.connectSocket() == 0)
            return;
        closeSocket(scktServer);
        showMessage(QStringLiteral("Unable to connect to remote host"));
    } catch (const Failure &) {
        // A socket that refuses its settings leaves everything as it was.
    }
}

void Bridge::DisconnectFromServer()
{
    closeSocket(scktServer);
    m_connected = FlagFalse;
    ShowConnectStatus(FlagFalse);
}

void Bridge::ShowConnectStatus(Flag isConnected)
{
    emit connectionChanged(isTrue(isConnected));
}

// No queue and no retry: what the connection cannot take now is dropped.
void Bridge::SendToServer(const QByteArray &text)
{
    emit networkActivity();
    try {
        scktServer.write(text);
    } catch (const Failure &) {
    }
}

// The bytes up to the transmit limit go to the port in one piece; those past it are
// dropped, as the port would refuse them.
void Bridge::SendToSerial(QByteArray text)
{
    if (!MSComm1.portOpen())
        return;
    emit serialActivity();
    try {
        text.truncate(qMax(0, MSComm1.outBufferSize() - MSComm1.outBufferCount()));
        MSComm1.output(text);
    } catch (const Failure &) {
        // A device that is gone takes nothing; the batch below fails the same way.
    }
    try {
        MSComm1.flush();
    } catch (const Failure &) {
        // A batch the device refused is dropped like any failed write.
    }
}
