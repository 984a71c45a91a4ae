#pragma once

#include "PseudoTerminal.h"
#include "bridge/Bridge.h"

#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>

// A bridge in a folder of its own: a pseudo-terminal linked there as "com1" plays the
// serial device, a listener on a system-chosen loopback port plays the server, and the
// message boxes the bridge asks for are recorded.
class BridgeFixture
{
public:
    BridgeFixture();
    ~BridgeFixture();

    // Writes velkbrix.ini pointing at the listener; extra lines override or add keys.
    void writeConfig(const QStringList &extraLines = {});
    // Runs the bridge's start-up in the folder.
    Bridge &load();
    // The server side of the bridge's connection, once it is accepted.
    QTcpSocket *waitForPeer(int timeoutMs = 5000);
    bool waitForConnected(int timeoutMs = 5000);
    // Sends a text each way through the connected bridge; true when both arrive whole.
    bool exchangeBothWays();

    QString folder() const { return dir.path(); }
    quint16 serverPort() const { return server.serverPort(); }

    QTemporaryDir dir;
    PseudoTerminal pty;
    QTcpServer server;
    std::unique_ptr<Bridge> bridge;
    QList<MessageRequest> boxes;
    // Each state the bridge reported, in order.
    QList<bool> connectionStates;
    QTcpSocket *peer = nullptr;
};

// Settings as the file would give them, pointed at `port` on loopback.
StoredSettings settingsFor(quint16 port);
