#include "SerialPortControl.h"
#include "Failure.h"
#include "ReportedCount.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

namespace
{

constexpr int ReattachIntervalMs = 1000;
// Pieces handed to the device in one write; more wait for the next.
constexpr int MaxPiecesPerWrite = 64;

// Error numbers of this layer's own failures.
enum : int {
    PortAlreadyOpen = 8005,
    TransmitBufferFull = 8008,
    PortNotOpen = 8012,
    DeviceDetached = 8020,
    InvalidPortNumber = 8002,
};

} // namespace

SerialPortControl::SerialPortControl(QObject *parent) : QObject(parent)
{
    m_reattachTimer.setInterval(ReattachIntervalMs);
    m_drainNotice.setSingleShot(true);
    m_drainNotice.setInterval(0);
    connect(&m_port, &QSerialPort::readyRead, this, &SerialPortControl::notifyReceived);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialPortControl::handleError);
    connect(&m_reattachTimer, &QTimer::timeout, this, &SerialPortControl::retryAttach);
    connect(&m_drainNotice, &QTimer::timeout, this, &SerialPortControl::outputDrained);
}

SerialPortControl::~SerialPortControl()
{
    QObject::disconnect(&m_port, nullptr, this, nullptr);
}

QString SerialPortControl::devicePath(int portNumber) const
{
    const QFileInfo link(QDir(m_portDirectory).filePath(QStringLiteral("com%1").arg(portNumber)));
    if (!m_portDirectory.isEmpty() && (link.exists() || link.isSymLink()))
        return link.absoluteFilePath();
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}

void SerialPortControl::setInBufferSize(int bytes)
{
    m_inBufferSize = bytes;
    if (m_port.isOpen())
        m_port.setReadBufferSize(bytes);
}

void SerialPortControl::setOutBufferSize(int bytes)
{
    m_outBufferSize = bytes;
}

void SerialPortControl::setSettings(const QString &lineSettings)
{
    m_lineSettings = parseLineSettings(lineSettings);
    m_lineSettingsText = lineSettings;
}

void SerialPortControl::setCommPort(int portNumber)
{
    if (portNumber < 1)
        throw Failure(InvalidPortNumber, QStringLiteral("Invalid port number %1").arg(portNumber));
    m_commPort = portNumber;
}

void SerialPortControl::setPortOpen(bool open)
{
    if (!open) {
        m_wantOpen = false;
        m_openPending = false;
        m_reattachTimer.stop();
        closeDevice();
        m_drainNotice.start();
        return;
    }
    if (m_wantOpen)
        throw Failure(PortAlreadyOpen, QStringLiteral("Port already open"));
    m_openedPath = devicePath(m_commPort);
    m_reattachTimer.stop();
    try {
        attach();
    } catch (const Failure &) {
        // A device that is late, held by another program or not yet allowed may become
        // usable at any time: it is tried again at the same path, as a lost one is.
        m_openPending = true;
        m_reattachTimer.start();
        throw;
    }
    m_openPending = false;
    m_wantOpen = true;
}

void SerialPortControl::retryAttach()
{
    try {
        attach();
    } catch (const Failure &) {
        return;
    }
    m_reattachTimer.stop();
    if (!m_openPending) {
        emit attachedChanged(true);
        return;
    }
    m_openPending = false;
    m_wantOpen = true;
    emit openedLate();
}

// Opens the device at the path the port was opened at, unless another program holds it: a
// lost "comN" is looked for only there, never at the fallback, which is another port. The
// link is followed afresh each time, and resolved so that the lock file names the real
// device, not every folder's "com1".
void SerialPortControl::attach()
{
    const QString canonical = QFileInfo(m_openedPath).canonicalFilePath();
    m_device = canonical.isEmpty() ? m_openedPath : canonical;
    // A path that leads nowhere is not opened: a link that appears meanwhile would have the
    // device opened, and locked, under the link's name instead of its own.
    if (canonical.isEmpty())
        throw Failure::fromErrno(ENOENT);
    m_deviceLock.claim(m_device);
    m_port.setPortName(m_device);
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_deviceLock.release();
        throw Failure(int(m_port.error()), m_port.errorString());
    }
    try {
        applyLineSettings();
    } catch (const Failure &) {
        closeDevice();
        throw;
    }
    m_deviceLock.announce();
    m_port.setReadBufferSize(m_inBufferSize);
    m_writable = new QSocketNotifier(m_port.handle(), QSocketNotifier::Write, this);
    m_writable->setEnabled(false);
    connect(m_writable, &QSocketNotifier::activated, this, &SerialPortControl::sendWhenWritable);
}

void SerialPortControl::applyLineSettings()
{
    const bool ok = m_port.setBaudRate(m_lineSettings.baudRate, QSerialPort::AllDirections) &&
                    m_port.setParity(m_lineSettings.parity) &&
                    m_port.setDataBits(m_lineSettings.dataBits) &&
                    m_port.setStopBits(m_lineSettings.stopBits) &&
                    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!ok)
        throw Failure(int(m_port.error()), m_port.errorString());
}

int SerialPortControl::inBufferCount() const
{
    return reportedCount(m_port.bytesAvailable());
}

QByteArray SerialPortControl::input()
{
    return m_port.readAll();
}

int SerialPortControl::outBufferCount() const
{
    return int(qMin<qint64>(m_unsentCount, m_outBufferSize));
}

void SerialPortControl::output(const QByteArray &bytes)
{
    if (!m_wantOpen)
        throw Failure(PortNotOpen, QStringLiteral("Port not open"));
    if (!m_port.isOpen())
        throw Failure(DeviceDetached, QStringLiteral("Serial device is not present"));
    if (m_unsentCount + bytes.size() > m_outBufferSize) {
        m_writerHeldBack = true;
        throw Failure(TransmitBufferFull, QStringLiteral("Transmit buffer full"));
    }
    if (bytes.isEmpty())
        return;
    m_unsent.append(bytes);
    m_unsentCount += bytes.size();
    // A writer that filled the buffer may have more.
    if (m_unsentCount == m_outBufferSize)
        m_writerHeldBack = true;
}

// While the device is full what is queued waits for it to drain; otherwise it takes what it
// can at once, so a text handed over in pieces costs one system call. A device found gone
// fails the batch.
void SerialPortControl::flush()
{
    if (m_unsent.isEmpty())
        return;
    if (!m_writable->isEnabled()) {
        sendNow();
        m_writable->setEnabled(!m_unsent.isEmpty() && !m_detachQueued);
    }
    if (m_detachQueued)
        throw Failure(DeviceDetached, QStringLiteral("Serial device is not present"));
}

// A writer that filled the buffer and saw it all go out at once hears of it from the event
// loop, not inside the call that handed the bytes over; one that had room to spare needs no
// word, and a pass of the event loop is saved.
void SerialPortControl::sendNow()
{
    sendUnsent();
    if (m_unsent.isEmpty() && m_writerHeldBack) {
        m_writerHeldBack = false;
        m_drainNotice.start();
    }
}

// Hands the device as much as it takes now; any error but a full device means it is gone.
void SerialPortControl::sendUnsent()
{
    iovec pieces[MaxPiecesPerWrite];
    int count = 0;
    for (const QByteArray &piece : std::as_const(m_unsent)) {
        if (count == MaxPiecesPerWrite)
            break;
        const qsizetype skip = count == 0 ? m_sentOfFirst : 0;
        pieces[count++] = {const_cast<char *>(piece.constData() + skip),
                           size_t(piece.size() - skip)};
    }
    const ssize_t written = ::writev(int(m_port.handle()), pieces, count);
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        queueDetach();
        return;
    }
    qint64 left = qMax<qint64>(written, 0);
    m_unsentCount -= left;
    while (left > 0) {
        const qsizetype taken =
            qsizetype(qMin<qint64>(m_unsent.first().size() - m_sentOfFirst, left));
        m_sentOfFirst += taken;
        left -= taken;
        if (m_sentOfFirst == m_unsent.first().size()) {
            m_unsent.removeFirst();
            m_sentOfFirst = 0;
        }
    }
}

// The writer is told as soon as all is sent, and what it hands over then goes out at once
// to a device that just had room. The notifier stays on meanwhile: switching it off and on
// again costs system calls with some event loops.
void SerialPortControl::sendWhenWritable()
{
    sendUnsent();
    if (m_unsent.isEmpty() && !m_detachQueued) {
        m_writerHeldBack = false;
        emit outputDrained();
        if (!m_unsent.isEmpty() && !m_detachQueued)
            sendNow();
    }
    if (m_writable)
        m_writable->setEnabled(!m_unsent.isEmpty() && !m_detachQueued);
}

void SerialPortControl::notifyReceived()
{
    m_commEvent = ReceiveEvent;
    emit onComm();
}

// A vanished device makes QSerialPort report errors in a tight loop while it stays open, so
// the port is closed from the event loop, once, after what was read is handed on.
void SerialPortControl::handleError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::UnknownError:
        break;
    default:
        return;
    }
    if (!m_port.isOpen() || m_detachQueued)
        return;
    // QSerialPort reports a resource error for a device that is merely busy too; only one
    // that has hung up is gone.
    if (error == QSerialPort::ResourceError && !deviceHungUp()) {
        m_port.clearError();
        return;
    }
    queueDetach();
}

void SerialPortControl::queueDetach()
{
    if (m_detachQueued)
        return;
    m_detachQueued = true;
    if (m_writable)
        m_writable->setEnabled(false);
    if (m_port.bytesAvailable() > 0)
        notifyReceived();
    QMetaObject::invokeMethod(this, &SerialPortControl::detach, Qt::QueuedConnection);
}

// The lock goes only after the port has closed, so no other program opens the device while
// this one still holds it.
void SerialPortControl::closeDevice()
{
    // The notifier may be the one whose signal is being handled.
    if (m_writable) {
        m_writable->setEnabled(false);
        m_writable->deleteLater();
        m_writable = nullptr;
    }
    m_unsent.clear();
    m_sentOfFirst = 0;
    m_unsentCount = 0;
    m_writerHeldBack = false;
    m_port.close();
    m_deviceLock.release();
}

bool SerialPortControl::deviceHungUp() const
{
    pollfd descriptor{int(m_port.handle()), POLLOUT, 0};
    return ::poll(&descriptor, 1, 0) > 0 && (descriptor.revents & (POLLHUP | POLLERR | POLLNVAL));
}

void SerialPortControl::detach()
{
    m_detachQueued = false;
    if (!m_port.isOpen())
        return;
    closeDevice();
    emit attachedChanged(false);
    if (m_wantOpen)
        m_reattachTimer.start();
    m_drainNotice.start();
}
