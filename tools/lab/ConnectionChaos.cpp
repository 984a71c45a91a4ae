#include "ConnectionChaos.h"

#include "Console.h"
#include "DropWindows.h"
#include "ServerModule.h"

#include <chrono>

using namespace std::chrono_literals;

namespace
{
constexpr int ShortestUpMs = 2000;
constexpr int LongestUpMs = 10000;
constexpr int LongestPauseMs = 3000;
// The port may be briefly taken by someone else on a shared machine: 5 s of tries.
constexpr int ListenTries = 50;
constexpr auto ListenRetry = 100ms;
} // namespace

ConnectionChaos::ConnectionChaos(ServerModule &server, DropWindows &windows,
                                 const QElapsedTimer &clock, quint32 seed, QObject *parent)
    : QObject(parent), m_server(server), m_windows(windows), m_clock(clock), m_random(seed)
{
    // Coarse timers line up on round times, and so would the drops with the bridge's poll.
    for (QTimer *timer : {&m_next, &m_pause}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&m_next, &QTimer::timeout, this, &ConnectionChaos::dropNow);
    connect(&m_pause, &QTimer::timeout, this, &ConnectionChaos::listenAgain);
}

// The bridge is connected by now; from here on every connection counts.
void ConnectionChaos::start()
{
    m_port = m_server.port();
    connect(&m_server, &ServerModule::peerConnected, this, &ConnectionChaos::onPeerConnected);
    connect(&m_server, &ServerModule::peerDisconnected, this, &ConnectionChaos::onPeerDisconnected);
    armNext();
}

void ConnectionChaos::stop()
{
    m_stopped = true;
    m_next.stop();
}

void ConnectionChaos::armNext()
{
    if (m_stopped)
        return;
    m_next.start(std::chrono::milliseconds(m_random.bounded(ShortestUpMs, LongestUpMs + 1)));
}

void ConnectionChaos::dropNow()
{
    if (!m_server.isConnected()) {
        armNext(); // the bridge is between connections of its own; try later
        return;
    }
    const bool reset = m_random.bounded(2) == 1;
    const bool pause = m_random.bounded(3) == 0;
    m_windows.dropped(m_clock.nsecsElapsed());
    m_server.closePeer(reset);
    m_resets += reset ? 1 : 0;
    QString line = QStringLiteral("DROP %1 %2 at %3 s")
                       .arg(m_windows.count())
                       .arg(reset ? QStringLiteral("reset") : QStringLiteral("close"))
                       .arg(secondsNow(), 0, 'f', 3);
    if (pause) {
        const int pauseMs = m_random.bounded(LongestPauseMs + 1);
        ++m_pauses;
        m_server.stopListening();
        m_listenTries = 0;
        m_pause.start(std::chrono::milliseconds(pauseMs));
        line += QStringLiteral(", not listening for %1 ms").arg(pauseMs);
    }
    Console::line(line);
}

void ConnectionChaos::listenAgain()
{
    if (m_server.listen(m_port)) {
        m_windows.listening(m_clock.nsecsElapsed());
        return;
    }
    if (++m_listenTries < ListenTries) {
        m_pause.start(ListenRetry);
        return;
    }
    emit failed(QStringLiteral("cannot listen again on 127.0.0.1:%1: %2")
                    .arg(m_port)
                    .arg(m_server.errorString()));
}

void ConnectionChaos::onPeerConnected()
{
    if (!m_windows.isDown()) {
        // Back after a disconnect of its own, already counted; or a second connection
        // while one was up.
        m_extraConnects += m_bridgeGone ? 0 : 1;
        m_bridgeGone = false;
        return;
    }
    m_windows.reconnected(m_clock.nsecsElapsed());
    const QList<qint64> times = m_windows.reconnectTimes();
    Console::line(QStringLiteral("RECONNECT %1 after %2 ms")
                      .arg(m_windows.count())
                      .arg(double(times.last()) / 1e6, 0, 'f', 1));
    armNext();
}

void ConnectionChaos::onPeerDisconnected()
{
    ++m_bridgeDisconnects;
    m_bridgeGone = true;
    Console::line(QStringLiteral("BRIDGE DISCONNECTED at %1 s").arg(secondsNow(), 0, 'f', 3));
}
