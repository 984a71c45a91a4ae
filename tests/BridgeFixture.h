#pragma once

#include "PseudoTerminal.h"
#include "windows/MessageBox.h"
#include "windows/frmMain.h"

#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>

// A bridge in a folder of its own: a pseudo-terminal linked there as "com1" plays the
// serial device, a listener on a system-chosen loopback port plays the server, and message
// boxes are recorded instead of shown.
class BridgeFixture
{
public:
    BridgeFixture();
    ~BridgeFixture();

    // Writes velkbrix.ini pointing at the listener; extra lines override or add keys.
    void writeConfig(const QStringList &extraLines = {});
    // Creates the main window and runs its start-up.
    frmMain &load();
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
    QList<MessageBox::Shown> boxes;
    std::unique_ptr<frmMain> window;
    QTcpSocket *peer = nullptr;
};
