#include "SerialPortControl.h"
#include "Failure.h"
#include "ReportedCount.h"

#include <QDir>
#include <QFileInfo>

namespace
{

constexpr int ReattachIntervalMs = 1000;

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
    connect(&m_port, &QSerialPort::readyRead, this, &SerialPortControl::notifyReceived);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialPortControl::handleError);
    connect(&m_reattachTimer, &QTimer::timeout, this, [this] {
        try {
            attach();
            m_reattachTimer.stop();
            emit attachedChanged(true);
        } catch (const Failure &) {
            // Still gone; the timer tries again.
        }
    });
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
        m_reattachTimer.stop();
        m_pendingOutput.clear();
        m_port.close();
        m_deviceLock.release();
        return;
    }
    if (m_wantOpen)
        throw Failure(PortAlreadyOpen, QStringLiteral("Port already open"));
    attach();
    m_wantOpen = true;
}

// Opens the device behind the port number unless another program holds it. The link is
// resolved first so that the lock file names the real device, not every folder's "com1".
void SerialPortControl::attach()
{
    const QString path = devicePath(m_commPort);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    m_device = canonical.isEmpty() ? path : canonical;
    m_deviceLock.claim(m_device);
    m_port.setPortName(m_device);
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_deviceLock.release();
        throw Failure(int(m_port.error()), m_port.errorString());
    }
    try {
        applyLineSettings();
    } catch (const Failure &) {
        m_port.close();
        m_deviceLock.release();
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

// Bytes are gathered until flush(), so writing a text one byte at a time costs no system
// call per byte. The port's own backlog cannot change in between, so it is read once per
// batch.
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
    if (bytes.size() == 1)
        m_pendingOutput.push_back(bytes.front());
    else
        m_pendingOutput.insert(m_pendingOutput.end(), bytes.begin(), bytes.end());
}

void SerialPortControl::flush()
{
    if (m_port.isOpen() && !m_pendingOutput.empty()) {
        m_port.write(m_pendingOutput.data(), qint64(m_pendingOutput.size()));
        m_port.flush();
    }
    m_pendingOutput.clear();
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
    m_detachQueued = true;
    if (m_port.bytesAvailable() > 0)
        notifyReceived();
    QMetaObject::invokeMethod(this, &SerialPortControl::detach, Qt::QueuedConnection);
}

void SerialPortControl::detach()
{
    m_detachQueued = false;
    if (!m_port.isOpen())
        return;
    m_port.close();
    m_deviceLock.release();
    m_pendingOutput.clear();
    emit attachedChanged(false);
    if (m_wantOpen)
        m_reattachTimer.start();
}
