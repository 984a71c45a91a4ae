#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// The far end of a serial line for tests, the lab and benchmarks: a raw-mode
// pseudo-terminal whose slave side a program opens as its serial port. Reading and
// writing on the master side run on the event loop and never block.
class PseudoTerminal : public QObject
{
    Q_OBJECT

public:
    explicit PseudoTerminal(QObject *parent = nullptr);
    ~PseudoTerminal() override;

    bool open();
    void close();
    bool isOpen() const { return m_master >= 0; }

    QString slavePath() const { return m_slavePath; }
    // Makes <directory>/<name> a symbolic link to the slave, replacing any old link.
    bool linkAs(const QString &directory, const QString &name) const;

    // Queues bytes for the program; they go out as fast as the terminal takes them.
    void send(const QByteArray &bytes);
    qint64 pendingToSend() const { return m_outgoing.size() - m_outgoingOffset; }

    // A paused terminal takes nothing from the program, like a device that has stopped
    // reading; the kernel's buffer fills and the program's writes wait.
    void setReadingPaused(bool paused);

    // Everything received from the program since the last takeReceived().
    const QByteArray &received() const { return m_incoming; }
    QByteArray takeReceived();

signals:
    void readyRead();

private:
    void readMaster();
    void writeMaster();

    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_outgoing;
    qsizetype m_outgoingOffset = 0;
    QByteArray m_incoming;
};
