#pragma once

#include <QAbstractSocket>
#include <QVariant>
#include <chrono>

// A server whose host loses power or its cable sends neither FIN nor RST, so without help
// an idle connection looks alive forever. Keep-alive probes find such a peer when nothing
// is sent; the connection's own acknowledgement figures (AcknowledgementWatch) find it
// when data goes unacknowledged. TCP's user timeout is not used: it also ends a connection
// whose peer is alive but has stopped reading for a while, because it counts the time the
// peer's window stays shut even while the peer answers every window probe.
namespace DeadPeerDetection
{

constexpr std::chrono::seconds KeepAliveIdle{10};
constexpr std::chrono::seconds KeepAliveInterval{5};
constexpr int KeepAliveProbes = 3;
// Below 30 s so that a peer lost just after data was written is noticed within 30 s.
constexpr std::chrono::seconds AcknowledgementTimeout{25};

// Sets the options on a connected socket; an option the platform lacks is left out.
void enable(QAbstractSocket &socket);

// What a connection knows of its peer's answers.
struct Acknowledgements {
    // Data is in flight or a probe has gone out, so an answer is due.
    bool awaited = false;
    std::chrono::milliseconds sinceLast{0};
};

// False when the platform cannot tell, or the descriptor is no TCP connection.
bool readAcknowledgements(qintptr descriptor, Acknowledgements &state);

} // namespace DeadPeerDetection
