/*
 * Wraps a raw pseudo-terminal in a Qt object whose master side is served by the event loop. open
 * must come first: it creates the pair and two socket notifiers on the master, the read one on and
 * the write one off until a write would block. send queues bytes, and writeMaster drains the
 * queue, resuming from a stored offset when the notifier fires. readMaster appends to an incoming
 * buffer that takeReceived hands over and empties.
 */
#include "PseudoTerminal.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal(QObject *parent) : QObject(parent) {}

PseudoTerminal::~PseudoTerminal()
{
    close();
}

bool PseudoTerminal::open()
{
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        return false;
    // The slave stays open here so the master never reads EIO while no program has it.
    termios tio{};
    ::tcgetattr(m_slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_slave, TCSANOW, &tio);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // A program started from here must not inherit either side: a master kept open in a
    // child would hide the terminal going away.
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_slavePath = QString::fromLocal8Bit(name);

    // Read starts enabled. Write stays off until writeMaster meets EAGAIN, because an enabled
    // notifier on a writable master would fire without pause.
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PseudoTerminal::readMaster);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PseudoTerminal::writeMaster);
    return true;
}

void PseudoTerminal::close()
{
    // Deleting a null pointer does nothing and the descriptors are set back to -1, so the
    // destructor's call after an explicit close changes nothing.
    delete m_readNotifier;
    delete m_writeNotifier;
    m_readNotifier = m_writeNotifier = nullptr;
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}

bool PseudoTerminal::linkAs(const QString &directory, const QString &name) const
{
    const QString link = QDir(directory).filePath(name);
    // QFile::link does not overwrite an existing file, so any old link is removed first.
    QFile::remove(link);
    return QFile::link(m_slavePath, link);
}

void PseudoTerminal::send(const QByteArray &bytes)
{
    m_outgoing.append(bytes);
    // Tries to write at once; only what the terminal refuses waits for the write notifier.
    writeMaster();
}

void PseudoTerminal::setReadingPaused(bool paused)
{
    if (m_readNotifier)
        m_readNotifier->setEnabled(!paused);
}

QByteArray PseudoTerminal::takeReceived()
{
    QByteArray taken;
    taken.swap(m_incoming);
    return taken;
}

void PseudoTerminal::readMaster()
{
    char buffer[65536];
    // Takes one read of up to 64 KiB per notification. On the non-blocking master, a failed or
    // empty read is simply ignored.
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n > 0) {
        m_incoming.append(buffer, n);
        emit readyRead();
    }
}

void PseudoTerminal::writeMaster()
{
    while (m_outgoingOffset < m_outgoing.size()) {
        const ssize_t n = ::write(m_master, m_outgoing.constData() + m_outgoingOffset,
                                  size_t(m_outgoing.size() - m_outgoingOffset));
        if (n <= 0) {
            // Only EAGAIN arms the notifier to resume later. Any other error or a zero write
            // leaves the rest queued with nothing to retry it until the next send.
            m_writeNotifier->setEnabled(n < 0 && errno == EAGAIN);
            return;
        }
        m_outgoingOffset += n;
    }
    // Everything has been written. Clearing the buffer and resetting the offset makes
    // pendingToSend report zero.
    m_outgoing.clear();
    m_outgoingOffset = 0;
    m_writeNotifier->setEnabled(false);
}
