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

// The timers Qt has no option for; each one the platform lacks is simply left out.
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
#ifdef TCP_USER_TIMEOUT
    setTcpOption(descriptor, TCP_USER_TIMEOUT, int(std::chrono::milliseconds(UserTimeout).count()));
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

} // namespace DeadPeerDetection
