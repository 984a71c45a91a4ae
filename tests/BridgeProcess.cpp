#include "BridgeProcess.h"
#include "FileBytes.h"

#include <QDir>
#include <QFile>

#include <csignal>

BridgeProcess::BridgeProcess()
{
    QFile::copy(QStringLiteral(VELKBRIX_BINARY), m_dir.filePath(QStringLiteral("velkbrix")));
}

BridgeProcess::~BridgeProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

void BridgeProcess::writeConfig(const QByteArray &contents)
{
    writeAll(m_dir.filePath(QStringLiteral("velkbrix.ini")), contents);
}

QByteArray BridgeProcess::readConfig() const
{
    return readAll(m_dir.filePath(QStringLiteral("velkbrix.ini")));
}

bool BridgeProcess::start(const QProcessEnvironment &environment)
{
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(QDir::tempPath());
    m_process.start(m_dir.filePath(QStringLiteral("velkbrix")), {});
    return m_process.waitForStarted();
}

int BridgeProcess::terminate(int timeoutMs)
{
    return stop(SIGTERM, timeoutMs);
}

int BridgeProcess::stop(int signal, int timeoutMs)
{
    ::kill(pid_t(m_process.processId()), signal);
    if (!m_process.waitForFinished(timeoutMs) || m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}

QByteArray BridgeProcess::standardError()
{
    m_standardError += m_process.readAllStandardError();
    return m_standardError;
}

QProcessEnvironment BridgeProcess::offscreenEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

QProcessEnvironment BridgeProcess::environmentWithoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

QProcessEnvironment BridgeProcess::displayEnvironment(const QString &display)
{
    QProcessEnvironment environment = environmentWithoutDisplay();
    environment.insert(QStringLiteral("DISPLAY"), display);
    return environment;
}
