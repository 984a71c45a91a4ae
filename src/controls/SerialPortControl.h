#pragma once

#include "DeviceLock.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

class QSocketNotifier;

// The serial side of the bridge, over QSerialPort. Port numbers map to devices: port N is
// the link "comN" in the port directory when it exists, else /dev/ttyS(N-1). Failures are
// raised as Failure. A device that goes away is detached cleanly and re-attached with the
// same settings when it comes back at the path the port was opened at; meanwhile the port
// still counts as open and output fails. A port that could not be opened is tried again at
// its path every second, until it opens or is closed; meanwhile it counts as closed.
class SerialPortControl : public QObject
{
    Q_OBJECT

public:
    static constexpr int ReceiveEvent = 2;

    explicit SerialPortControl(QObject *parent = nullptr);
    ~SerialPortControl() override;

    void setPortDirectory(const QString &directory) { m_portDirectory = directory; }
    QString devicePath(int portNumber) const;
    // The device last opened or tried, with any link followed.
    QString device() const { return m_device; }

    void setInBufferSize(int bytes);
    void setOutBufferSize(int bytes);
    void setSettings(const QString &lineSettings);
    QString lineSettings() const { return m_lineSettingsText; }
    void setCommPort(int portNumber);
    int commPort() const { return m_commPort; }

    bool portOpen() const { return m_wantOpen; }
    void setPortOpen(bool open);
    // True while an open that failed is being tried again.
    bool openPending() const { return m_openPending; }

    // False while an open port has lost its device.
    bool deviceAttached() const { return m_port.isOpen(); }

    int commEvent() const { return m_commEvent; }
    int inBufferCount() const;
    QByteArray input();
    // Bytes queued for the device and not yet taken by it, against the transmit buffer.
    int outBufferCount() const;
    int outBufferSize() const { return m_outBufferSize; }
    // Queues bytes, without copying them; flush() hands everything queued to the device.
    void output(const QByteArray &bytes);
    void flush();

signals:
    // Raised when received bytes are waiting; commEvent() tells which event it was.
    void onComm();
    void attachedChanged(bool attached);
    // An open that had failed succeeded on a later try.
    void openedLate();
    // Raised when a writer that ran out of room may go on: what filled the transmit buffer
    // has gone out to the device, or the port closed or lost its device.
    void outputDrained();

private:
    struct LineSettings {
        qint32 baudRate = 9600;
        QSerialPort::Parity parity = QSerialPort::NoParity;
        QSerialPort::DataBits dataBits = QSerialPort::Data8;
        QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    };
    static LineSettings parseLineSettings(const QString &text);

    void attach();
    void retryAttach();
    void applyLineSettings();
    void handleError(QSerialPort::SerialPortError error);
    void detach();
    void closeDevice();
    void queueDetach();
    void sendUnsent();
    void sendNow();
    void sendWhenWritable();
    void notifyReceived();
    bool deviceHungUp() const;

    // Declared before the port so that it is released after the port has closed.
    DeviceLock m_deviceLock;
    QSerialPort m_port;
    // Output goes to the device past QSerialPort, which would copy it into a queue of its own
    // and switch its notifier on and off for every piece the device takes.
    QSocketNotifier *m_writable = nullptr;
    QTimer m_reattachTimer;
    // Tells of a drain from the event loop: never inside the caller that handed the bytes
    // over, and without the wake-up a posted event costs.
    QTimer m_drainNotice;
    QString m_portDirectory;
    QString m_openedPath;
    QString m_device;
    LineSettings m_lineSettings;
    QString m_lineSettingsText = QStringLiteral("9600,n,8,1");
    int m_commPort = 1;
    int m_inBufferSize = 1024;
    int m_outBufferSize = 512;
    int m_commEvent = 0;
    bool m_wantOpen = false;
    bool m_openPending = false;
    bool m_detachQueued = false;
    bool m_writerHeldBack = false;
    // Bytes not yet taken by the device, in the pieces they were handed over in; the first
    // is partly sent when m_sentOfFirst is not zero.
    QList<QByteArray> m_unsent;
    qsizetype m_sentOfFirst = 0;
    qint64 m_unsentCount = 0;
};
