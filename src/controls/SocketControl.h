#pragma once

#include "AcknowledgementWatch.h"
#include "ByteQueue.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>

// The TCP client side of the bridge, over a non-blocking QTcpSocket whose events arrive on
// the program's main thread. Reads report would-block (WouldBlock) when the connection is up
// and nothing more is ready. Incoming bytes are read ahead into a bounded queue of the
// layer's own, where a reset of the connection cannot reach them; while it is full the
// rest waits in the kernel, so a reader that holds back slows the server through TCP.
// Local closes raise no disconnected event: that event means the peer or the network ended
// the connection, a peer that vanished silently included, and it comes once every byte
// read before the end has been taken by the reader. A connection attempt is left to finish
// for AttemptTimeout, then abandoned.
class SocketControl : public QObject
{
    Q_OBJECT

public:
    enum ErrorCode : int {
        NoError = 0,
        WouldBlock = 24035,
        NotConnected = 24057,
        ConnectionEnded = 24058,
        InvalidArgument = 24022,
        AddressNotAvailable = 24049,
        OutgoingQueueFull = 24055,
    };
    static constexpr int AddressFamilyInternet = 2;
    static constexpr int SocketTypeStream = 1;
    static constexpr int CloseAction = 7;
    // Outgoing bytes not yet taken by the network; past this a write fails.
    static constexpr qint64 MaxPendingOutgoing = 4 * 1024 * 1024;
    // Incoming bytes read ahead of the reader: a minute and a half of a 115,200-baud line,
    // more than a server sends in one go before closing, and small beside the memory of any
    // machine that runs the bridge.
    static constexpr qint64 ReadAheadLimit = 1024 * 1024;
    // Qt's own buffer in front of that queue; it holds bytes only while the queue is full,
    // and Qt discards it when a write meets a reset.
    static constexpr qint64 ReadBufferSize = 32 * 1024;
    // A slow handshake (a lossy line, a busy host) gets this long before it is given up.
    static constexpr std::chrono::milliseconds AttemptTimeout{10000};

    explicit SocketControl(QObject *parent = nullptr);
    ~SocketControl() override;

    void setAddressFamily(int family);
    void setProtocol(int protocol);
    void setSocketType(int type);
    void setBlocking(bool blocking);
    void setHostAddress(const QString &address) { m_hostAddress = address; }
    void setRemotePort(qint32 port) { m_remotePort = port; }

    // 0 when an attempt is under way, a new one or one already running (which is left to
    // finish); otherwise the reason it could not start.
    int connectSocket();
    void setAction(int action);
    void disconnectSocket();

    bool isConnected() const;
    bool isConnecting() const;
    int lastError() const { return m_lastError; }
    int read(QByteArray &buffer, int maxLength);
    qint64 write(const QByteArray &bytes);
    // Raises data-available again for bytes still waiting, such as those a reader left
    // for want of room: Qt announces only bytes that are new.
    void announceData();

    // For tests and the lab: the socket underneath, and the bytes read ahead from it.
    const QTcpSocket &socket() const { return m_socket; }
    qint64 queuedBytes() const { return m_incoming.size(); }
    // For tests: how long an attempt may take before it is abandoned.
    void setAttemptTimeout(std::chrono::milliseconds timeout);

signals:
    void connectCompleted();
    void dataAvailable(int count);
    void disconnected();

private:
    void handleConnected();
    void handleReadyRead();
    void handleDisconnected();
    void dropSilentPeer();
    qint64 sendDirect(const QByteArray &bytes);
    void takeFromSocket(qint64 limit);
    void takeAllFromSocket();
    void endByPeer();
    void reportEndOnceDrained();
    void endStream();
    void abandonAttempt();

    QTcpSocket m_socket;
    ByteQueue m_incoming;
    AcknowledgementWatch m_acknowledgements{m_socket};
    QTimer m_attemptDeadline;
    QString m_hostAddress;
    qint32 m_remotePort = 0;
    int m_lastError = NoError;
    bool m_closedLocally = false;
    bool m_endPending = false;
};
