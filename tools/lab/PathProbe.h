#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

class Lab;

// Proves that the bridge forwards both ways before a load starts. A TCP connection the
// listener has accepted may not yet be connected for the bridge, which drops what it
// cannot send; so the Switcher repeats a numbered probe until the newest one reaches the
// Server Module, then the server does the same towards the Switcher. Because the bridge
// keeps order, once the newest probe is in, no older one can follow into the load.
class PathProbe : public QObject
{
    Q_OBJECT

public:
    explicit PathProbe(Lab &lab, QObject *parent = nullptr);

    void start();
    void serverReceived(const QByteArray &bytes);
    void switcherReceived(const QByteArray &bytes);

signals:
    void ready();

private:
    enum class Leg { Idle, ToServer, ToSwitcher, Done };

    void sendProbe();
    void arrived(Leg leg, const QByteArray &bytes);

    Lab &m_lab;
    QTimer m_repeat;
    Leg m_leg = Leg::Idle;
    QByteArray m_lastProbe;
    QByteArray m_arrived;
    int m_sent = 0;
};
