#include "ServerModule.h"

#include <QTcpSocket>

ServerModule::ServerModule(QObject *parent) : QObject(parent)
{
    connect(&m_listener, &QTcpServer::newConnection, this, &ServerModule::accept);
}

// The listener deletes the connection it made; its last signals must not reach a half-gone
// ServerModule.
ServerModule::~ServerModule()
{
    if (m_peer)
        m_peer->disconnect(this);
}

bool ServerModule::listen(quint16 port)
{
    return m_listener.listen(QHostAddress::LocalHost, port);
}

bool ServerModule::isConnected() const
{
    return m_peer && m_peer->state() == QAbstractSocket::ConnectedState;
}

void ServerModule::send(const QByteArray &bytes)
{
    if (isConnected())
        m_peer->write(bytes);
}

void ServerModule::closePeer(bool reset)
{
    if (!m_peer)
        return;
    readPeer();
    QTcpSocket *socket = m_peer;
    m_peer = nullptr;
    socket->disconnect(this);
    if (reset) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Deleting it before its queue is out would reset it after all.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
}

void ServerModule::accept()
{
    while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
        if (m_peer) {
            m_peer->disconnect(this);
            m_peer->abort();
            m_peer->deleteLater();
        }
        m_peer = socket;
        // Echoes and answers go out at once, so round trips measure the bridge, not Nagle.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, &ServerModule::readPeer);
        connect(socket, &QTcpSocket::disconnected, this, &ServerModule::forgetPeer);
        emit peerConnected(
            QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()));
    }
}

void ServerModule::readPeer()
{
    const QByteArray bytes = m_peer->readAll();
    if (!bytes.isEmpty())
        emit received(bytes);
}

void ServerModule::forgetPeer()
{
    readPeer();
    m_peer->deleteLater();
    m_peer = nullptr;
    emit peerDisconnected();
}
