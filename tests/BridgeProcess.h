#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// The real velkbrix program, copied into a folder of its own and run as a separate process
// on the offscreen platform; stopped the way a service manager stops it, with SIGTERM.
class BridgeProcess
{
public:
    BridgeProcess();
    ~BridgeProcess();

    QString folder() const { return m_dir.path(); }
    void writeConfig(const QByteArray &contents);
    QByteArray readConfig() const;

    // Starts the program; the environment defaults to the offscreen platform.
    bool start(const QProcessEnvironment &environment = offscreenEnvironment());
    // SIGTERM, then the exit status (-1 when it did not end in time or crashed).
    int terminate(int timeoutMs = 5000);
    QByteArray standardError();
    qint64 processId() const { return m_process.processId(); }

    static QProcessEnvironment offscreenEnvironment();
    static QProcessEnvironment environmentWithoutDisplay();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_standardError;
};
