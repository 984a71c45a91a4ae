#pragma once

#include "MessageRequest.h"
#include "SetupEntry.h"
#include "controls/SerialPortControl.h"
#include "controls/SocketControl.h"
#include "files/StoredSettings.h"
#include "system/PermissionHint.h"

#include <QObject>
#include <QTimer>

// The bridge between the serial port and the server, knowing no window. It owns the serial
// port, the socket and the poll timer, runs start-up and shut-down, and copies the bytes
// both ways. What an operator should see leaves it as signals; what the operator does
// (Connect or Disconnect, Setup's Ok, Exit) comes in as calls.
class Bridge : public QObject
{
    Q_OBJECT

public:
    // The program it runs in decides how a device it may not use can be allowed.
    explicit Bridge(DeviceAccess::Program program = DeviceAccess::Program::Desktop,
                    QObject *parent = nullptr);

    // Start-up: settings, serial port, socket and the first connection attempt. The folder
    // holds the program's files and port links.
    void Form_Load(const QString &programFolder);
    // Shut-down: the poll timer stops and the settings are written. Runs once.
    void Form_Unload();
    bool isUnloaded() const { return m_unloaded; }

    // The operator's commands. applySetup returns whether the setup dialog may close.
    void connectOrDisconnect();
    bool applySetup(const SetupEntry &entry);

    const StoredSettings &settings() const { return m_settings; }
    // Puts settings in effect as if velkbrix.ini had held them, for a caller that keeps them
    // elsewhere; nothing is re-opened or re-connected.
    void useSettings(const StoredSettings &settings) { m_settings = settings; }
    // The program's folder with its trailing separator, once start-up has run.
    const QString &appPath() const { return m_appPath; }
    bool isConnected() const { return isTrue(m_connected); }
    // Poll ticks left before the periodic text goes out again.
    std::int16_t pollCountdown() const { return m_pollCountdown; }

    // The connection procedures. SendToServer is the only way into the TCP connection,
    // SendToSerial the only way out to the serial port.
    void PrepareSocket();
    void ConnectToServer();
    void DisconnectFromServer();
    void ShowConnectStatus(Flag isConnected);
    void SendToServer(const QByteArray &text);
    void SendToSerial(QByteArray text);

    // Opens the serial port with the stored port number and speed. Throws Failure.
    void openSerialPort();

    void MSComm1_OnComm();
    void scktServer_ConnectCompleted();
    void scktServer_DataAvailable(int &count);
    void scktServer_Disconnected();
    void tmrPoll_Timer();

    SerialPortControl MSComm1;
    SocketControl scktServer;
    QTimer tmrPoll;

signals:
    // The settings are read and start-up goes on to the port and the server.
    void starting();
    void connectionChanged(bool connected);
    // The server ended the connection, or the network lost it.
    void connectionLost();
    void serialActivity();
    void networkActivity();
    void messageBox(const MessageRequest &request);
    void deviceAttachedChanged(bool attached);
    // The serial port that could not be opened has opened since.
    void serialPortOpened();

private:
    void wireEvents();
    bool prepareSerialPort();
    bool prepareSocket();
    void showMessage(const QString &text, const QString &title = QString(),
                     MessageRequest::Icon icon = MessageRequest::Icon::None,
                     const QString &detail = QString());
    void storeImmediateFields(const SetupEntry &entry);
    bool applyServerFields(const SetupEntry &entry);
    bool applySerialFields(const SetupEntry &entry);
    bool reopenSerialPort();

    const DeviceAccess::Program m_program;
    StoredSettings m_settings;
    QString m_appPath;
    std::int16_t m_pollCountdown = 0;
    Flag m_connected = FlagFalse;
    bool m_unloaded = false;
};
