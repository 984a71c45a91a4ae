#pragma once

#include "Variables.h"

#include <QByteArray>

// The connection procedures and the two ways through the bridge: SendToServer is the only
// way into the TCP connection, SendToSerial the only way out to the serial port.
namespace tcpComm
{

// An IPv4 stream socket that never blocks; raises Failure when the socket refuses.
void PrepareSocket();
void ConnectToServer();
void DisconnectFromServer();
void ShowConnectStatus(Flag isConnected);
void SendToServer(const QByteArray &text);
void SendToSerial(QByteArray text);

} // namespace tcpComm
