#include "SerialPortControl.h"
#include "Failure.h"
#include "ReportedCount.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace
{

constexpr int ReattachIntervalMs = 1000;

// Error numbers of this layer's own failures.
enum : int {
    PortAlreadyOpen = 8005,
    TransmitBufferFull = 8008,
    PortNotOpen = 8012,
    DeviceDetached = 8020,
    OutputFailed = 8021,
    InvalidPortNumber = 8002,
};

} // namespace

SerialPortControl::SerialPortControl(QObject *parent) : QObject(parent)
{
    m_reattachTimer.setInterval(ReattachIntervalMs);
    connect(&m_port, &QSerialPort::readyRead, this, &SerialPortControl::notifyReceived);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialPortControl::handleError);
    connect(&m_port, &QSerialPort::bytesWritten, this, &SerialPortControl::notifyDrained);
    connect(&m_reattachTimer, &QTimer::timeout, this, &SerialPortControl::retryAttach);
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
        m_pendingOutput.clear();
        closeDevice();
        notifyDrained();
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
    // A closed QSerialPort still counts what it had not sent, but will never send it.
    const qint64 unsent = m_port.isOpen() ? m_port.bytesToWrite() : 0;
    const qint64 queued = unsent + qint64(m_pendingOutput.size());
    return int(qMin<qint64>(queued, m_outBufferSize));
}

// Bytes are gathered until flush(), so a text handed over in pieces costs one system call.
// The port's own backlog cannot change in between, so it is read once per batch.
void SerialPortControl::output(QByteArrayView bytes)
{
    if (!m_wantOpen)
        throw Failure(PortNotOpen, QStringLiteral("Port not open"));
    if (!m_port.isOpen())
        throw Failure(DeviceDetached, QStringLiteral("Serial device is not present"));
    if (m_pendingOutput.empty())
        m_portBacklog = m_port.bytesToWrite();
    if (m_portBacklog + qint64(m_pendingOutput.size()) + bytes.size() > m_outBufferSize)
        throw Failure(TransmitBufferFull, QStringLiteral("Transmit buffer full"));
    m_pendingOutput.insert(m_pendingOutput.end(), bytes.begin(), bytes.end());
}

// The device takes what it can at once, which saves a pass of the event loop and makes room
// like any drain; the port sends the rest as the device drains. A batch the port refuses,
// or one that finds the device gone, is a failed output like any other.
void SerialPortControl::flush()
{
    if (m_pendingOutput.empty())
        return;
    const qint64 size = qint64(m_pendingOutput.size());
    const qint64 direct = writeDirect();
    const qint64 written = m_port.isOpen() ? direct + queueForPort(m_pendingOutput.data() + direct,
                                                                   size - direct, direct == 0)
                                           : -1;
    m_pendingOutput.clear();
    if (written != size)
        throw Failure(OutputFailed, QStringLiteral("Serial device refused the output"));
    if (direct > 0)
        notifyDrained();
    if (m_detachQueued)
        throw Failure(DeviceDetached, QStringLiteral("Serial device is not present"));
}

// With nothing queued in the port, the batch goes straight to the device: no copy into the
// port's queue and no write notifier switched on and off again, which with GLib's event
// loop costs system calls of its own. Whatever the device does not take, and any error,
// is left to the port.
qint64 SerialPortControl::writeDirect()
{
    if (!m_port.isOpen() || m_port.bytesToWrite() > 0)
        return 0;
    const ssize_t written =
        ::write(int(m_port.handle()), m_pendingOutput.data(), m_pendingOutput.size());
    return written > 0 ? qint64(written) : 0;
}

// What the device did not take goes to the port, which sends it as the device drains. A
// device that just took part of a batch is full, so only one that took nothing is tried
// again at once: that try is also how the port learns of an error.
qint64 SerialPortControl::queueForPort(const char *bytes, qint64 size, bool tryNow)
{
    if (size == 0)
        return 0;
    const qint64 queued = m_port.write(bytes, size);
    if (!tryNow)
        return queued;
    const qint64 before = m_port.bytesToWrite();
    m_port.flush();
    if (m_port.bytesToWrite() < before)
        notifyDrained();
    return queued;
}

void SerialPortControl::notifyReceived()
{
    m_commEvent = ReceiveEvent;
    emit onComm();
}

// From the event loop, once for many drained writes, and never inside QSerialPort's own
// signal, where writing again would re-enter it.
void SerialPortControl::notifyDrained()
{
    if (m_drainQueued)
        return;
    m_drainQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_drainQueued = false;
            emit outputDrained();
        },
        Qt::QueuedConnection);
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
    // A device with no room for more output is busy, not gone: QSerialPort reports that
    // as a resource error too, and sends the rest when the device has room.
    if (error == QSerialPort::ResourceError && !deviceHungUp()) {
        m_port.clearError();
        return;
    }
    m_detachQueued = true;
    if (m_port.bytesAvailable() > 0)
        notifyReceived();
    QMetaObject::invokeMethod(this, &SerialPortControl::detach, Qt::QueuedConnection);
}

// The lock goes only after the port has closed, so no other program opens the device while
// this one still holds it.
void SerialPortControl::closeDevice()
{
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
    m_pendingOutput.clear();
    emit attachedChanged(false);
    if (m_wantOpen)
        m_reattachTimer.start();
    notifyDrained();
}
