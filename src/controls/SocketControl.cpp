#include "SocketControl.h"
#include "DeadPeerDetection.h"
#include "Failure.h"
#include "ReportedCount.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <csignal>
#include <limits>
#include <unistd.h>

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
    // A write into a connection the peer has reset must fail, not end the program; Qt's own
    // socket writes make the same arrangement.
    std::signal(SIGPIPE, SIG_IGN);
    m_socket.setReadBufferSize(ReadBufferSize);
    m_attemptDeadline.setSingleShot(true);
    m_attemptDeadline.setInterval(AttemptTimeout);
    connect(&m_attemptDeadline, &QTimer::timeout, this, &SocketControl::abandonAttempt);
    connect(&m_socket, &QTcpSocket::connected, this, &SocketControl::handleConnected);
    connect(&m_socket, &QTcpSocket::readyRead, this, &SocketControl::handleReadyRead);
    // Qt raises the error before it discards its buffer for an abort of its own.
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &SocketControl::takeAllFromSocket);
    connect(&m_socket, &QTcpSocket::disconnected, this, &SocketControl::handleDisconnected);
    connect(&m_acknowledgements, &AcknowledgementWatch::peerLost, this,
            &SocketControl::dropSilentPeer);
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
    m_endPending = false;
    m_incoming.clear();
    m_lastError = NoError;
    m_socket.connectToHost(address, quint16(m_remotePort));
    if (isConnecting())
        m_attemptDeadline.start();
    return 0;
}

// Closing lets bytes already written go out; an attempt that has not connected is dropped,
// and so are bytes the reader has not taken.
void SocketControl::setAction(int action)
{
    if (action != CloseAction)
        throw unsupported("Unknown socket action");
    m_closedLocally = true;
    m_endPending = false;
    m_incoming.clear();
    m_acknowledgements.stop();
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

// A connection the peer has ended still counts until the bytes sent before the end are read.
bool SocketControl::isConnected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState || m_endPending;
}

bool SocketControl::isConnecting() const
{
    const auto state = m_socket.state();
    return state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState;
}

// Room made in the queue is filled at once from what Qt holds, so its reading resumes.
int SocketControl::read(QByteArray &buffer, int maxLength)
{
    if (maxLength > 0 && !m_incoming.isEmpty()) {
        buffer = m_incoming.take(maxLength);
        takeFromSocket(ReadAheadLimit);
        m_lastError = NoError;
    } else {
        buffer.clear();
        m_lastError =
            m_socket.state() == QAbstractSocket::ConnectedState ? WouldBlock : ConnectionEnded;
    }
    reportEndOnceDrained();
    return int(buffer.size());
}

// Bytes go to the kernel at once when it takes them; what it does not take yet waits in
// the socket, up to a limit.
qint64 SocketControl::write(const QByteArray &bytes)
{
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        m_lastError = NotConnected;
        throw Failure(NotConnected, QStringLiteral("Not connected"));
    }
    if (m_socket.bytesToWrite() + bytes.size() > MaxPendingOutgoing) {
        m_lastError = OutgoingQueueFull;
        throw Failure(OutgoingQueueFull, QStringLiteral("Outgoing queue full"));
    }
    const qint64 direct = sendDirect(bytes);
    if (direct == bytes.size())
        return direct;
    const qint64 queued = m_socket.write(bytes.constData() + direct, bytes.size() - direct);
    m_socket.flush();
    return direct + queued;
}

// With nothing waiting in the socket, the kernel takes the bytes straight away: no copy into
// the socket's queue and no write notifier switched on and off, which costs system calls of
// its own with some event loops. Any error is left for the socket to meet and report.
qint64 SocketControl::sendDirect(const QByteArray &bytes)
{
    if (bytes.isEmpty() || m_socket.bytesToWrite() > 0)
        return 0;
    const ssize_t sent =
        ::write(int(m_socket.socketDescriptor()), bytes.constData(), size_t(bytes.size()));
    return sent > 0 ? qint64(sent) : 0;
}

void SocketControl::handleConnected()
{
    m_attemptDeadline.stop();
    DeadPeerDetection::enable(m_socket);
    m_acknowledgements.start();
    // Each piece read from the serial side goes out at once: with Nagle's algorithm a
    // message that arrives in two pieces waits for the server's delayed acknowledgement.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_lastError = NoError;
    emit connectCompleted();
}

void SocketControl::handleReadyRead()
{
    takeFromSocket(ReadAheadLimit);
    announceData();
}

void SocketControl::announceData()
{
    if (!m_incoming.isEmpty())
        emit dataAvailable(reportedCount(m_incoming.size()));
}

void SocketControl::handleDisconnected()
{
    m_acknowledgements.stop();
    if (m_closedLocally)
        return;
    endByPeer();
}

// A peer that stopped answering ends the stream as one that keep-alive gave up on does.
void SocketControl::dropSilentPeer()
{
    if (m_closedLocally || m_socket.state() != QAbstractSocket::ConnectedState)
        return;
    takeAllFromSocket();
    // The abort's own disconnected event is not the peer's end; endByPeer reports that.
    m_closedLocally = true;
    m_socket.abort();
    endByPeer();
}

void SocketControl::takeFromSocket(qint64 limit)
{
    const qint64 count = qMin(limit - m_incoming.size(), m_socket.bytesAvailable());
    if (count > 0)
        m_incoming.appendFrom(m_socket, count);
}

// Past the queue's limit, but Qt's buffer is bounded by its own size: taking all of it at
// the end keeps those bytes from the abort or reconnect that would discard them.
void SocketControl::takeAllFromSocket()
{
    takeFromSocket(std::numeric_limits<qint64>::max());
}

// Bytes that arrived with the end of the stream are announced before the disconnect, which
// waits for those that the reader leaves for later.
void SocketControl::endByPeer()
{
    takeAllFromSocket();
    m_endPending = true;
    announceData();
    endStream();
}

// After the read that took the last byte, from the event loop, so the reader finishes with
// those bytes first.
void SocketControl::reportEndOnceDrained()
{
    if (m_endPending && m_incoming.isEmpty())
        QMetaObject::invokeMethod(this, &SocketControl::endStream, Qt::QueuedConnection);
}

void SocketControl::endStream()
{
    if (!m_endPending || !m_incoming.isEmpty())
        return;
    m_endPending = false;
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
