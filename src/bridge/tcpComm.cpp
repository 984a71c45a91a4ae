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

// The bytes up to the transmit limit go to the port in one piece; the port refuses the
// rest, which is dropped.
void Bridge::SendToSerial(QByteArray text)
{
    if (!MSComm1.portOpen())
        return;
    emit serialActivity();
    const QByteArrayView bytes(text);
    try {
        const qsizetype room = qMax(0, MSComm1.outBufferSize() - MSComm1.outBufferCount());
        const qsizetype fits = qMin(bytes.size(), room);
        MSComm1.output(bytes.first(fits));
        if (fits < bytes.size())
            MSComm1.output(bytes.sliced(fits));
    } catch (const Failure &) {
        // Bytes past a full transmit buffer are dropped; those before it still go out.
    }
    try {
        MSComm1.flush();
    } catch (const Failure &) {
        // A batch the device refused is dropped like any failed write.
    }
}
