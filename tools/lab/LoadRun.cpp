#include "LoadRun.h"

#include "Lab.h"

#include <QCoreApplication>

LoadRun::LoadRun(Lab &lab) : QObject(&lab), m_lab(lab)
{
    connect(&lab.server(), &ServerModule::peerConnected, this, &LoadRun::onPeerConnected);
    connect(&lab, &Lab::timedOut, this, &LoadRun::onTimedOut);
    lab.armDeadline();
}

void LoadRun::finish(bool passed)
{
    end(passed ? QStringLiteral("pass") : QStringLiteral("fail"), passed ? 0 : 1);
}

void LoadRun::onPeerConnected()
{
    if (m_clock.isValid())
        return;
    m_clock.start();
    begin();
}

void LoadRun::onTimedOut()
{
    end(QStringLiteral("timeout"), 1);
}

void LoadRun::end(const QString &status, int exitCode)
{
    if (m_finished)
        return;
    m_finished = true;
    m_lab.checkHolders();
    report(status);
    QCoreApplication::exit(exitCode);
}

ResultLine LoadRun::result(const QString &mode, const QString &status) const
{
    ResultLine line(mode, status);
    line.add(QStringLiteral("holders"), qint64(m_lab.mostHolders()));
    return line;
}
