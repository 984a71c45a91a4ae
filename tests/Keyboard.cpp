/*
 * Runs xdotool against the display given at construction, one child process per call, and reports
 * success only on a normal exit with status 0.
 */
#include "Keyboard.h"
#include "BridgeProcess.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace
{

const QString Program = QStringLiteral("xdotool");

} // namespace

bool Keyboard::isInstalled()
{
    return !QStandardPaths::findExecutable(Program).isEmpty();
}

bool Keyboard::focus(const QString &title)
{
    // Escaping and anchoring make the title match literally and wholly: "Save" will not match a
    // window called "Save As".
    const QString exactly = QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
    // The first --sync waits until a matching window exists, the second until it has the focus.
    return run({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                QStringLiteral("--name"), exactly, QStringLiteral("windowfocus"),
                QStringLiteral("--sync")});
}

bool Keyboard::press(const QStringList &keys)
{
    return run(QStringList{QStringLiteral("key")} + keys);
}

bool Keyboard::type(const QString &text)
{
    return run({QStringLiteral("type"), text});
}

bool Keyboard::run(const QStringList &arguments)
{
    QProcess xdotool;
    xdotool.setProcessEnvironment(BridgeProcess::displayEnvironment(m_display));
    xdotool.start(Program, arguments);
    // After 10 s, such as a search that never finds its window, xdotool is killed and reaped and
    // the call fails.
    if (xdotool.waitForFinished(10000))
        return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
    xdotool.kill();
    xdotool.waitForFinished();
    return false;
}
