#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <functional>

// One of the real programs, the desktop velkbrix or the service velkbrixd, copied into a
// folder of its own and run as a separate process on the offscreen platform; stopped the
// way a service manager stops it, with SIGTERM.
class BridgeProcess
{
public:
    enum class Program { Desktop, Service };

    explicit BridgeProcess(Program program = Program::Desktop);
    ~BridgeProcess();

    QString folder() const { return m_dir.path(); }
    // The program's file in the folder: velkbrix or velkbrixd.
    QString programFile() const { return m_binary; }
    void writeConfig(const QByteArray &contents);
    QByteArray readConfig() const;

    // Starts the program; the environment defaults to the offscreen platform.
    bool start(const QProcessEnvironment &environment = offscreenEnvironment());
    bool start(const QStringList &arguments,
               const QProcessEnvironment &environment = offscreenEnvironment());
    // Runs the program through another one, such as setpriv, given with its arguments.
    void setLauncher(const QStringList &launcher) { m_launcher = launcher; }
    // Runs in the new process just before the program (or launcher) replaces it, after its
    // standard streams are set up: to close or redirect them. Only async-signal-safe calls.
    void setChildSetup(const std::function<void()> &setup)
    {
        m_process.setChildProcessModifier(setup);
    }
    // SIGTERM, then the exit status (-1 when it did not end in time or crashed).
    int terminate(int timeoutMs = 5000);
    // The same with another signal.
    int stop(int signal, int timeoutMs);
    // The exit status of a program that ends by itself (-1 when it did not or crashed).
    int waitForExit(int timeoutMs = 5000);
    QByteArray standardError();
    qint64 processId() const { return m_process.processId(); }
    QByteArray standardOutput();

    static QProcessEnvironment offscreenEnvironment();
    static QProcessEnvironment environmentWithoutDisplay();
    // An X display and nothing that names another platform.
    static QProcessEnvironment displayEnvironment(const QString &display);
    // An X display name that nothing answers on.
    static QString unreachableXDisplay();

    // Rows "velkbrix" and "velkbrixd" for a suite's initTestCase_data(), so that each of its
    // cases runs against both programs; programUnderTest() tells which row runs.
    static void addProgramRows();
    static Program programUnderTest();

private:
    QTemporaryDir m_dir;
    QString m_binary;
    QProcess m_process;
    QStringList m_launcher;
    QByteArray m_standardError;
    QByteArray m_standardOutput;
};

Q_DECLARE_METATYPE(BridgeProcess::Program)
