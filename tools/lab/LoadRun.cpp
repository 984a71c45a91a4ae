/*
 * Drives the life of every measured run. The constructor wires the server, terminal, probe and
 * deadline signals and arms the deadline. The first connection starts the probe, and the probe's
 * ready() starts the clock and calls begin(). From then on bytes go to the subclass instead of the
 * probe. end() acts once, whichever comes first of finish() and the deadline, then reports and
 * stops the event loop.
 */
#include "LoadRun.h"

#include "Lab.h"

#include <QCoreApplication>

LoadRun::LoadRun(Lab &lab) : QObject(&lab), m_lab(lab), m_probe(lab)
{
    connect(&lab.server(), &ServerModule::peerConnected, this, &LoadRun::onPeerConnected);
    connect(&lab.server(), &ServerModule::received, this, &LoadRun::routeServerBytes);
    connect(&lab.switcher(), &PseudoTerminal::readyRead, this, &LoadRun::routeSwitcherBytes);
    connect(&m_probe, &PathProbe::ready, this, &LoadRun::onProbeReady);
    connect(&lab, &Lab::timedOut, this, &LoadRun::onTimedOut);
    lab.armDeadline();
}

void LoadRun::finish(bool passed)
{
    end(passed ? QStringLiteral("pass") : QStringLiteral("fail"), passed ? 0 : 1);
}

void LoadRun::onPeerConnected()
{
    // A reconnect after the first does not restart the probe.
    if (m_probing)
        return;
    m_probing = true;
    m_probe.start();
}

void LoadRun::onProbeReady()
{
    // The clock starts before begin(), and its validity is the switch in the two routers below, so
    // bytes sent by begin() reach the subclass.
    m_clock.start();
    begin();
}

void LoadRun::routeServerBytes(const QByteArray &bytes)
{
    if (m_clock.isValid())
        onServerBytes(bytes);
    else
        m_probe.serverReceived(bytes);
}

void LoadRun::routeSwitcherBytes()
{
    const QByteArray bytes = m_lab.switcher().takeReceived();
    if (m_clock.isValid())
        onSwitcherBytes(bytes);
    else
        m_probe.switcherReceived(bytes);
}

void LoadRun::onTimedOut()
{
    end(QStringLiteral("timeout"), 1);
}

void LoadRun::end(const QString &status, int exitCode)
{
    // A timeout after a finish, or the reverse, must not print a second RESULT line.
    if (m_finished)
        return;
    m_finished = true;
    // A last look before report(), so the holders field includes processes that opened the
    // terminal during the run.
    m_lab.checkHolders();
    report(status);
    // exec() in the event loop returns this code, which becomes the process's exit code.
    QCoreApplication::exit(exitCode);
}

ResultLine LoadRun::result(const QString &mode, const QString &status) const
{
    ResultLine line(mode, status);
    line.add(QStringLiteral("holders"), qint64(m_lab.mostHolders()));
    line.add(QStringLiteral("probed"),
             m_clock.isValid() ? QStringLiteral("yes") : QStringLiteral("no"));
    return line;
}
