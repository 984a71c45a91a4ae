/*
 * Self-pipe pattern: the handler writes the signal number as one byte into one end of a socket
 * pair. A QSocketNotifier on the other end wakes the event loop, which reads the byte and emits
 * received(). Only the two handlers installed here write to it.
 */
#include "QuitOnSignal.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// File-scope, because a signal handler gets no object to reach members through.
int pipeEnds[2] = {-1, -1};

void onSignal(int signalNumber)
{
    // SIGINT and SIGTERM both fit in one byte.
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &number, 1);
}

} // namespace

QuitOnSignal::QuitOnSignal(QObject *parent) : QObject(parent)
{
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, pipeEnds);
    m_notifier = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitOnSignal::readPipe);
    struct sigaction action {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that the signal interrupts restart instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// Default handlers come back before the descriptors close, so a late signal no longer writes to a
// closed end.
QuitOnSignal::~QuitOnSignal()
{
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

void QuitOnSignal::readPipe()
{
    unsigned char number = 0;
    if (::read(pipeEnds[1], &number, 1) == 1)
        emit received(number);
}
