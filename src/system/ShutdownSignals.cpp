#include "ShutdownSignals.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace ShutdownSignals
{

namespace
{

// The handler writes one byte, the event loop reads it. Both ends are non-blocking: a storm
// of signals fills the pipe and the rest are dropped, which loses nothing, since one byte
// already asks for the stop.
int writeEnd = -1;
int readEnd = -1;

void onSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(writeEnd, &byte, 1);
    errno = savedErrno;
}

void drainSignalPipe()
{
    char bytes[64];
    while (::read(readEnd, bytes, sizeof bytes) > 0) {
    }
}

// Qt answers a quit request (the session logging out) by closing only the visible windows;
// the stop runs too, also while the main window is still hidden behind a start-up box.
class QuitRequestFilter : public QObject
{
public:
    QuitRequestFilter(QObject *context, std::function<void()> stop)
        : QObject(context), m_stop(std::move(stop))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
            m_stop();
        return false;
    }

private:
    std::function<void()> m_stop;
};

} // namespace

void catchSignals()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
        return;
    writeEnd = ends[0];
    readEnd = ends[1];
    struct sigaction action = {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // A hang-up (its terminal closed) stops it the same way, unless it was started to
    // outlive its terminal (nohup), which leaves the signal ignored.
    struct sigaction hangup = {};
    if (::sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN)
        ::sigaction(SIGHUP, &action, nullptr);
}

void stopOnRequest(QObject *context, const std::function<void()> &stop)
{
    QCoreApplication::instance()->installEventFilter(new QuitRequestFilter(context, stop));
    if (readEnd < 0)
        return;
    auto *notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [stop] {
        drainSignalPipe();
        stop();
    });
}

} // namespace ShutdownSignals
