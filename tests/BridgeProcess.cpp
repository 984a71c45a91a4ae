/*
 * Runs one of the two programs as a child process from a private copy in a temporary folder, where
 * the test writes and reads its velkbrix.ini. Starting takes an optional launcher prefix and an
 * environment; stopping sends a signal and waits, and the exit code counts only for a normal exit.
 * Standard output and error are collected across calls, and a child still running is killed when
 * the object goes.
 */
#include "BridgeProcess.h"
#include "FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>

BridgeProcess::BridgeProcess(Program program)
{
    const QString original = program == Program::Desktop ? QStringLiteral(VELKBRIX_BINARY)
                                                         : QStringLiteral(VELKBRIXD_BINARY);
    m_binary = m_dir.filePath(QFileInfo(original).fileName());
    QFile::copy(original, m_binary);
}

void BridgeProcess::addProgramRows()
{
    QTest::addColumn<Program>("program");
    QTest::newRow("velkbrix") << Program::Desktop;
    QTest::newRow("velkbrixd") << Program::Service;
}

BridgeProcess::Program BridgeProcess::programUnderTest()
{
    QFETCH_GLOBAL(Program, program);
    return program;
}

BridgeProcess::~BridgeProcess()
{
    // The child is killed and waited for so that it has ended before the folder holding its copy
    // is removed.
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
    return start({}, environment);
}

bool BridgeProcess::start(const QStringList &arguments, const QProcessEnvironment &environment)
{
    // For example, a launcher of setpriv and one option starts setpriv with that option, the
    // binary, then the program's own arguments; with no launcher the binary itself is started.
    QStringList command = m_launcher;
    command << m_binary << arguments;
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(QDir::tempPath());
    m_process.start(command.takeFirst(), command);
    return m_process.waitForStarted();
}

int BridgeProcess::terminate(int timeoutMs)
{
    return stop(SIGTERM, timeoutMs);
}

int BridgeProcess::stop(int signal, int timeoutMs)
{
    ::kill(pid_t(m_process.processId()), signal);
    return waitForExit(timeoutMs);
}

int BridgeProcess::waitForExit(int timeoutMs)
{
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs))
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QByteArray BridgeProcess::standardError()
{
    // Each read empties the pipe, so the text is kept and extended to give every call all the
    // output so far.
    m_standardError += m_process.readAllStandardError();
    return m_standardError;
}

QByteArray BridgeProcess::standardOutput()
{
    m_standardOutput += m_process.readAllStandardOutput();
    return m_standardOutput;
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

QString BridgeProcess::unreachableXDisplay()
{
    // Numbers that have a socket under /tmp/.X11-unix are skipped: if X90 and X91 exist, the
    // result is ":92".
    int number = 90;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
        ++number;
    return QStringLiteral(":%1").arg(number);
}
