#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

class DropWindows;
class ServerModule;

// Drops the bridge's connection at random moments, 2 to 10 s after each reconnect, as a
// Server Module that restarts or loses its network would: the accepted socket is closed,
// gracefully or by reset, and one time in three the listener also stops for up to 3 s
// before it listens again on the same port. Each drop and reconnect goes into the windows
// and prints a line. Connections the bridge ends or opens on its own are counted.
class ConnectionChaos : public QObject
{
    Q_OBJECT

public:
    ConnectionChaos(ServerModule &server, DropWindows &windows, const QElapsedTimer &clock,
                    quint32 seed, QObject *parent = nullptr);

    void start();
    // No more drops; a pause under way still ends by listening again.
    void stop();

    int resets() const { return m_resets; }
    int pauses() const { return m_pauses; }
    int bridgeDisconnects() const { return m_bridgeDisconnects; }
    int extraConnects() const { return m_extraConnects; }

signals:
    // The listener could not have its port back.
    void failed(const QString &why);

private:
    void armNext();
    void dropNow();
    void listenAgain();
    void onPeerConnected();
    void onPeerDisconnected();
    double secondsNow() const { return double(m_clock.nsecsElapsed()) / 1e9; }

    ServerModule &m_server;
    DropWindows &m_windows;
    const QElapsedTimer &m_clock;
    QRandomGenerator m_random;
    QTimer m_next;
    QTimer m_pause;
    quint16 m_port = 0;
    int m_listenTries = 0;
    int m_resets = 0;
    int m_pauses = 0;
    int m_bridgeDisconnects = 0;
    int m_extraConnects = 0;
    bool m_bridgeGone = false;
    bool m_stopped = false;
};
