#include "Bridge.h"
#include "CaretEscapes.h"
#include "controls/Failure.h"
#include "controls/ReportedCount.h"

#include <limits>

namespace
{

constexpr int PollTicksPerSend = 60;
// Longest single read: the announced count plus one, bounded so a large announcement
// cannot leave bytes behind in the socket.
constexpr int MaxReadLength = MaxReportedCount;

// What the serial port can take now. A port that is closed or has lost its device takes
// nothing and SendToSerial drops the bytes, so then there is no limit: the server is
// never held up by a port that cannot drain.
qint64 serialRoom(const SerialPortControl &port)
{
    if (!port.portOpen() || !port.deviceAttached())
        return std::numeric_limits<qint64>::max();
    return port.outBufferSize() - port.outBufferCount();
}

} // namespace

void Bridge::scktServer_ConnectCompleted()
{
    m_connected = FlagTrue;
    ShowConnectStatus(FlagTrue);
}

void Bridge::scktServer_Disconnected()
{
    scktServer.disconnectSocket();
    m_connected = FlagFalse;
    ShowConnectStatus(FlagFalse);
    emit connectionLost();
}

// Whatever is waiting goes to the server in one write, even nothing at all.
void Bridge::MSComm1_OnComm()
{
    QByteArray collected;
    if (MSComm1.commEvent() != SerialPortControl::ReceiveEvent)
        return;
    emit serialActivity();
    try {
        while (MSComm1.inBufferCount() > 0) {
            const QByteArray chunk = MSComm1.input();
            if (!chunk.isEmpty())
                collected.append(chunk);
        }
    } catch (const Failure &) {
        return;
    }
    SendToServer(collected);
}

// Drains the socket into one text for the serial port, as far as the port has room: the
// rest stays in the socket's bounded queue (beyond it, TCP slows a server that is faster
// than the line), and is read when the port has drained. Bytes that came in together with the end
// of the stream are still delivered; the disconnect is handled after.
void Bridge::scktServer_DataAvailable(int &count)
{
    emit networkActivity();
    const qint64 room = serialRoom(MSComm1);
    if (room <= 0)
        return;
    QByteArray collected;
    QByteArray buffer;
    try {
        const int readLength = qMin(count, MaxReadLength - 1) + 1;
        while (collected.size() < room &&
               scktServer.read(buffer, int(qMin<qint64>(readLength, room - collected.size()))) > 0)
            collected.append(buffer);
    } catch (const Failure &) {
        return;
    }
    if (scktServer.lastError() == SocketControl::WouldBlock || !collected.isEmpty())
        SendToSerial(collected);
}

void Bridge::tmrPoll_Timer()
{
    if (!isTrue(m_connected) && isTrue(m_settings.AutoConnect))
        ConnectToServer();
    if (m_pollCountdown == 0) {
        QByteArray expanded;
        if (!m_settings.SendString.isEmpty())
            expanded = expandCaretEscapes(m_settings.SendString.toLatin1());
        SendToServer(expanded);
        m_pollCountdown = PollTicksPerSend;
    }
    m_pollCountdown -= 1;
}
