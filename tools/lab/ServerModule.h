#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

// The Server Module end: listens on 127.0.0.1 and talks to the latest connection, which
// is the bridge (it connects again after a loss, so a new connection replaces the old).
class ServerModule : public QObject
{
    Q_OBJECT

public:
    explicit ServerModule(QObject *parent = nullptr);
    ~ServerModule() override;

    bool listen(quint16 port);
    // New connections are refused until listen() again; the current one carries on.
    void stopListening() { m_listener.close(); }
    quint16 port() const { return m_listener.serverPort(); }
    QString errorString() const { return m_listener.errorString(); }

    bool isConnected() const;
    // Dropped when no bridge is connected, as a real server would lose it.
    void send(const QByteArray &bytes);
    // Ends the connection from this side, as a server that restarts would: gracefully
    // (what is queued goes out, then the close) or by reset. What already came in is
    // delivered first; peerDisconnected() is not raised, as the bridge did not end it.
    void closePeer(bool reset);

signals:
    void peerConnected(const QString &peer);
    void peerDisconnected();
    void received(const QByteArray &bytes);

private:
    void accept();
    void readPeer();
    void forgetPeer();

    QTcpServer m_listener;
    QPointer<QTcpSocket> m_peer;
};
