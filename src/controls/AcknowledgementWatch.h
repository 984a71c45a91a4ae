#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QAbstractSocket;

// Notices a peer that has stopped answering: an answer has been due (data in flight, or a
// probe out) for the whole of the acknowledgement timeout, and none has come in that long.
// A server that keeps its window shut but answers the window probes is alive and is left
// alone, however long it does not read. Looks once a second, only while started.
class AcknowledgementWatch : public QObject
{
    Q_OBJECT

public:
    explicit AcknowledgementWatch(const QAbstractSocket &socket, QObject *parent = nullptr);

    void start();
    void stop();

signals:
    void peerLost();

private:
    void check();

    const QAbstractSocket &m_socket;
    QTimer m_timer;
    QElapsedTimer m_awaitedSince;
};
