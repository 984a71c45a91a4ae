#include "AcknowledgementWatch.h"
#include "DeadPeerDetection.h"

#include <QAbstractSocket>

using DeadPeerDetection::AcknowledgementTimeout;

AcknowledgementWatch::AcknowledgementWatch(const QAbstractSocket &socket, QObject *parent)
    : QObject(parent), m_socket(socket)
{
    m_timer.setInterval(std::chrono::seconds(1));
    connect(&m_timer, &QTimer::timeout, this, &AcknowledgementWatch::check);
}

void AcknowledgementWatch::start()
{
    m_awaitedSince.invalidate();
    m_timer.start();
}

void AcknowledgementWatch::stop()
{
    m_timer.stop();
}

// The last answer alone is not enough: a live peer with its window shut is probed at ever
// longer intervals, so its last answer can be old just as a new probe goes out.
void AcknowledgementWatch::check()
{
    DeadPeerDetection::Acknowledgements state;
    if (!DeadPeerDetection::readAcknowledgements(m_socket.socketDescriptor(), state) ||
        !state.awaited) {
        m_awaitedSince.invalidate();
        return;
    }
    if (!m_awaitedSince.isValid())
        m_awaitedSince.start();
    if (state.sinceLast >= AcknowledgementTimeout &&
        m_awaitedSince.elapsed() >= std::chrono::milliseconds(AcknowledgementTimeout).count()) {
        stop();
        emit peerLost();
    }
}
