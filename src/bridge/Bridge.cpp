/*
 * Constructs the bridge and wires it: the constructor starts the one-second poll timer and
 * connects the serial port's, socket's and timer's signals to the bridge's handlers.
 * connectOrDisconnect turns the operator's single command into a connect or disconnect, and
 * showMessage turns a message into the messageBox signal.
 */
#include "Bridge.h"

Bridge::Bridge(DeviceAccess::Program program, QObject *parent) : QObject(parent), m_program(program)
{
    // A precise timer keeps each tick close to one second, since the periodic send is counted in
    // ticks.
    tmrPoll.setTimerType(Qt::PreciseTimer);
    tmrPoll.setInterval(1000);
    tmrPoll.start();
    wireEvents();
}

void Bridge::wireEvents()
{
    connect(&MSComm1, &SerialPortControl::onComm, this, &Bridge::MSComm1_OnComm);
    connect(&MSComm1, &SerialPortControl::attachedChanged, this, &Bridge::deviceAttachedChanged);
    connect(&MSComm1, &SerialPortControl::openedLate, this, &Bridge::serialPortOpened);
    // Bytes held in the socket for want of room go on through scktServer_DataAvailable.
    connect(&MSComm1, &SerialPortControl::outputDrained, &scktServer, &SocketControl::announceData);
    connect(&scktServer, &SocketControl::connectCompleted, this,
            &Bridge::scktServer_ConnectCompleted);
    // The lambda receives the signal's count by value and passes it to the handler, whose
    // parameter is an int reference.
    connect(&scktServer, &SocketControl::dataAvailable, this,
            [this](int count) { scktServer_DataAvailable(count); });
    connect(&scktServer, &SocketControl::disconnected, this, &Bridge::scktServer_Disconnected);
    connect(&tmrPoll, &QTimer::timeout, this, &Bridge::tmrPoll_Timer);
}

void Bridge::connectOrDisconnect()
{
    if (isTrue(m_connected))
        DisconnectFromServer();
    else
        ConnectToServer();
}

void Bridge::showMessage(const QString &text, const QString &title, MessageRequest::Icon icon,
                         const QString &detail)
{
    // An empty title falls back to DefaultTitle.
    emit messageBox({text, title.isEmpty() ? MessageRequest::DefaultTitle : title, icon, detail});
}
