/*
 * Opens a non-blocking loopback listener on a port the kernel picks, then connects a blocking
 * filler socket to it so the accept queue is full. Later calls accept one waiting connection
 * without blocking and report only its source port. The destructor closes the filler and then the
 * listener.
 */
#include "FullListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

void closeIfOpen(int &descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor);
    // Resetting to -1 makes a second call do nothing.
    descriptor = -1;
}

// Accepts without waiting; the peer's port, or 0 when nobody is waiting.
quint16 acceptWaiting(int listener)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int accepted =
        ::accept4(listener, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_NONBLOCK);
    if (accepted < 0)
        return 0;
    ::close(accepted);
    return ntohs(peer.sin_port);
}

} // namespace

FullListener::~FullListener()
{
    closeIfOpen(m_filler);
    closeIfOpen(m_listener);
}

// A backlog of 0 holds one connection; the filler takes that place.
bool FullListener::open()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    // Port 0 lets bind choose a free port, which getsockname then reads back into the same
    // address.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(m_listener, 0) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in target = loopback(m_port);
    // The filler connects while the queue still has room for one, so this blocking connect
    // completes.
    return m_filler >= 0 &&
           ::connect(m_filler, reinterpret_cast<const sockaddr *>(&target), sizeof target) == 0;
}

bool FullListener::makeRoom()
{
    return acceptWaiting(m_listener) != 0;
}

quint16 FullListener::takeWaitingPeerPort()
{
    return acceptWaiting(m_listener);
}
