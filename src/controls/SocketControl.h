#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>

// The TCP client side of the bridge, over a non-blocking QTcpSocket whose events arrive on
// the user-interface thread. Reads report would-block (WouldBlock) when the connection is up
// and nothing more is ready. Bytes not read yet stay in the kernel, beyond a small buffer of
// Qt's, so a reader that holds back slows the server through TCP. Local closes raise no
// disconnected event: that event means the peer or the network ended the connection, and
// it comes once every byte sent before the end has been read.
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
    // Incoming bytes Qt takes from the kernel ahead of the reader.
    static constexpr qint64 ReadBufferSize = 64 * 1024;

    explicit SocketControl(QObject *parent = nullptr);
    ~SocketControl() override;

    void setAddressFamily(int family);
    void setProtocol(int protocol);
    void setSocketType(int type);
    void setBlocking(bool blocking);
    void setHostAddress(const QString &address) { m_hostAddress = address; }
    void setRemotePort(qint32 port) { m_remotePort = port; }

    // 0 when an attempt is under way; otherwise the reason it could not start.
    int connectSocket();
    void setAction(int action);
    void disconnectSocket();

    bool isConnected() const;
    int lastError() const { return m_lastError; }
    int read(QByteArray &buffer, int maxLength);
    qint64 write(const QByteArray &bytes);
    // Raises data-available again for bytes still waiting, such as those a reader left
    // for want of room: Qt announces only bytes that are new.
    void announceData();

    // For tests and the lab: the socket underneath.
    const QTcpSocket &socket() const { return m_socket; }

signals:
    void connectCompleted();
    void dataAvailable(int count);
    void disconnected();

private:
    void handleDisconnected();
    void reportEndOnceDrained();
    void endStream();

    QTcpSocket m_socket;
    QString m_hostAddress;
    qint32 m_remotePort = 0;
    int m_lastError = NoError;
    bool m_closedLocally = false;
    bool m_endPending = false;
};
