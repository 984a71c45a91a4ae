#pragma once

#include <QAbstractSocket>
#include <QVariant>
#include <chrono>

// A server whose host loses power or its cable sends neither FIN nor RST, so without help
// an idle connection looks alive forever. Keep-alive probes find such a peer when nothing
// is sent; the user timeout ends the connection when written data stays unacknowledged.
// Either way the socket then closes with an error and raises its ordinary disconnected
// signal.
namespace DeadPeerDetection
{

constexpr std::chrono::seconds KeepAliveIdle{10};
constexpr std::chrono::seconds KeepAliveInterval{5};
constexpr int KeepAliveProbes = 3;
// Below 30 s so that a peer lost just after data was written is noticed within 30 s.
constexpr std::chrono::seconds UserTimeout{25};

// Sets the options on a connected socket; an option the platform lacks is left out.
void enable(QAbstractSocket &socket);

} // namespace DeadPeerDetection
