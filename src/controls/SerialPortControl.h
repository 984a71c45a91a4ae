#pragma once

#include "DeviceLock.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <vector>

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
    // Queues bytes; flush() hands everything queued to the device.
    void output(QByteArrayView bytes);
    void flush();

signals:
    // Raised when received bytes are waiting; commEvent() tells which event it was.
    void onComm();
    void attachedChanged(bool attached);
    // An open that had failed succeeded on a later try.
    void openedLate();
    // Raised after queued bytes went out to the device, and after the port closed or lost
    // its device: a writer that held bytes back for want of room may go on.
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
    qint64 writeDirect();
    qint64 queueForPort(const char *bytes, qint64 size, bool tryNow);
    void notifyReceived();
    void notifyDrained();
    bool deviceHungUp() const;

    // Declared before the port so that it is released after the port has closed.
    DeviceLock m_deviceLock;
    QSerialPort m_port;
    QTimer m_reattachTimer;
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
    bool m_drainQueued = false;
    std::vector<char> m_pendingOutput;
    qint64 m_portBacklog = 0;
};
