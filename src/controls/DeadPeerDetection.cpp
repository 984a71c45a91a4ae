#include "DeadPeerDetection.h"

#ifdef Q_OS_UNIX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace DeadPeerDetection
{

namespace
{

#ifdef Q_OS_UNIX
// Best effort: a refused option leaves the connection as it was.
void setTcpOption(int descriptor, int option, int value)
{
    ::setsockopt(descriptor, IPPROTO_TCP, option, &value, sizeof value);
}

// The keep-alive timers Qt has no option for; each one the platform lacks is left out.
void setTimers(int descriptor)
{
#ifdef TCP_KEEPIDLE
    setTcpOption(descriptor, TCP_KEEPIDLE, int(KeepAliveIdle.count()));
#endif
#ifdef TCP_KEEPINTVL
    setTcpOption(descriptor, TCP_KEEPINTVL, int(KeepAliveInterval.count()));
#endif
#ifdef TCP_KEEPCNT
    setTcpOption(descriptor, TCP_KEEPCNT, KeepAliveProbes);
#endif
}
#else
void setTimers(int) {}
#endif

} // namespace

void enable(QAbstractSocket &socket)
{
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, QVariant(1));
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor != -1)
        setTimers(int(descriptor));
}

#ifdef Q_OS_LINUX
// Window probes and keep-alive probes both count in tcpi_probes until answered; a live
// peer with its window shut answers each one, which resets the count.
bool readAcknowledgements(qintptr descriptor, Acknowledgements &state)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (descriptor == -1 ||
        ::getsockopt(int(descriptor), IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return false;
    state.awaited = info.tcpi_unacked > 0 || info.tcpi_probes > 0;
    state.sinceLast = std::chrono::milliseconds(info.tcpi_last_ack_recv);
    return true;
}
#else
bool readAcknowledgements(qintptr, Acknowledgements &)
{
    return false;
}
#endif

} // namespace DeadPeerDetection
