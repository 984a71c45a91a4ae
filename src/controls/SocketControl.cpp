#include "SocketControl.h"
#include "DeadPeerDetection.h"
#include "Failure.h"
#include "ReportedCount.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace
{

// QHostAddress takes loose forms ("127.1", octal parts); only a plain dotted quad is an
// address here.
bool parseDottedQuad(const QString &text, QHostAddress &address)
{
    static const QRegularExpression quad(
        QStringLiteral(R"(^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$)"));
    const QRegularExpressionMatch match = quad.match(text);
    if (!match.hasMatch())
        return false;
    quint32 value = 0;
    for (int i = 1; i <= 4; ++i) {
        const int part = match.captured(i).toInt();
        if (part > 255)
            return false;
        value = (value << 8) | quint32(part);
    }
    address = QHostAddress(value);
    return true;
}

Failure unsupported(const char *what)
{
    return Failure(SocketControl::InvalidArgument, QString::fromLatin1(what));
}

} // namespace

SocketControl::SocketControl(QObject *parent) : QObject(parent)
{
    m_attemptDeadline.setSingleShot(true);
    m_attemptDeadline.setInterval(AttemptTimeout);
    connect(&m_attemptDeadline, &QTimer::timeout, this, &SocketControl::abandonAttempt);
    connect(&m_socket, &QTcpSocket::connected, this, &SocketControl::handleConnected);
    connect(&m_socket, &QTcpSocket::readyRead, this, &SocketControl::announceData);
    connect(&m_socket, &QTcpSocket::disconnected, this, &SocketControl::handleDisconnected);
}

// Tearing the socket down must not raise events into an owner that is going away.
SocketControl::~SocketControl()
{
    QObject::disconnect(&m_socket, nullptr, this, nullptr);
}

void SocketControl::setAddressFamily(int family)
{
    if (family != AddressFamilyInternet)
        throw unsupported("Only the Internet address family is supported");
}

void SocketControl::setProtocol(int protocol)
{
    if (protocol != 0)
        throw unsupported("Only the default protocol is supported");
}

void SocketControl::setSocketType(int type)
{
    if (type != SocketTypeStream)
        throw unsupported("Only stream sockets are supported");
}

void SocketControl::setBlocking(bool blocking)
{
    if (blocking)
        throw unsupported("Blocking mode is not supported");
}

// An attempt under way is left running: starting over on every call would never reach a
// server whose handshake takes longer than the calls are apart.
int SocketControl::connectSocket()
{
    QHostAddress address;
    if (!parseDottedQuad(m_hostAddress, address) || m_remotePort < 1 || m_remotePort > 65535) {
        m_lastError = AddressNotAvailable;
        return m_lastError;
    }
    if (isConnecting())
        return 0;
    if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        m_closedLocally = true;
        m_socket.abort();
    }
    m_closedLocally = false;
    m_lastError = NoError;
    m_socket.connectToHost(address, quint16(m_remotePort));
    if (isConnecting())
        m_attemptDeadline.start();
    return 0;
}

// Closing lets bytes already written go out; an attempt that has not connected is dropped.
void SocketControl::setAction(int action)
{
    if (action != CloseAction)
        throw unsupported("Unknown socket action");
    m_closedLocally = true;
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        m_socket.disconnectFromHost();
    else if (m_socket.state() != QAbstractSocket::ClosingState)
        m_socket.abort();
}

void SocketControl::disconnectSocket()
{
    if (isConnecting()) {
        m_closedLocally = true;
        m_socket.abort();
    }
}

void SocketControl::setAttemptTimeout(std::chrono::milliseconds timeout)
{
    m_attemptDeadline.setInterval(timeout);
}

bool SocketControl::isConnected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

bool SocketControl::isConnecting() const
{
    const auto state = m_socket.state();
    return state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState;
}

int SocketControl::read(QByteArray &buffer, int maxLength)
{
    if (maxLength > 0 && m_socket.bytesAvailable() > 0) {
        buffer = m_socket.read(maxLength);
        m_lastError = NoError;
        return int(buffer.size());
    }
    buffer.clear();
    m_lastError = isConnected() ? WouldBlock : ConnectionEnded;
    return 0;
}

// Bytes go to the kernel at once when it takes them; what it does not take yet waits in
// the socket, up to a limit.
qint64 SocketControl::write(const QByteArray &bytes)
{
    if (!isConnected()) {
        m_lastError = NotConnected;
        throw Failure(NotConnected, QStringLiteral("Not connected"));
    }
    if (m_socket.bytesToWrite() + bytes.size() > MaxPendingOutgoing) {
        m_lastError = OutgoingQueueFull;
        throw Failure(OutgoingQueueFull, QStringLiteral("Outgoing queue full"));
    }
    const qint64 written = m_socket.write(bytes);
    m_socket.flush();
    return written;
}

void SocketControl::handleConnected()
{
    m_attemptDeadline.stop();
    DeadPeerDetection::enable(m_socket);
    m_lastError = NoError;
    emit connectCompleted();
}

void SocketControl::announceData()
{
    const qint64 available = m_socket.bytesAvailable();
    if (available > 0)
        emit dataAvailable(reportedCount(available));
}

// Bytes that arrived with the end of the stream are announced before the disconnect.
void SocketControl::handleDisconnected()
{
    if (m_closedLocally)
        return;
    announceData();
    emit disconnected();
}

// The next connect starts afresh; an attempt that never connected raises no event.
void SocketControl::abandonAttempt()
{
    if (!isConnecting())
        return;
    m_closedLocally = true;
    m_socket.abort();
}
