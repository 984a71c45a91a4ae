#pragma once

#include "Console.h"
#include "PathProbe.h"

#include <QElapsedTimer>
#include <QObject>

class Lab;

// A measured run: starts once the bridge has connected to the Server Module and a probe
// has crossed it both ways, ends with one RESULT line and the process's exit code
// (0 passed, 1 failed or timed out). Bytes reach the run only after it has begun.
class LoadRun : public QObject
{
    Q_OBJECT

public:
    explicit LoadRun(Lab &lab);

protected:
    virtual void begin() = 0;
    virtual void report(const QString &status) = 0;
    virtual void onServerBytes(const QByteArray &bytes) = 0;
    virtual void onSwitcherBytes(const QByteArray &bytes) = 0;
    void finish(bool passed);
    // The start of the RESULT line, with the most processes seen holding the terminal
    // (one, the bridge, is expected; more mean the run was disturbed) and whether the
    // probe got through, so a run that never began says so.
    ResultLine result(const QString &mode, const QString &status) const;
    double secondsSinceBegin() const { return double(m_clock.nsecsElapsed()) / 1e9; }
    qint64 nanosSinceBegin() const { return m_clock.nsecsElapsed(); }
    // The run's clock, started when the load begins.
    const QElapsedTimer &clock() const { return m_clock; }

    Lab &m_lab;

private:
    void onPeerConnected();
    void onProbeReady();
    void routeServerBytes(const QByteArray &bytes);
    void routeSwitcherBytes();
    void onTimedOut();
    void end(const QString &status, int exitCode);

    PathProbe m_probe;
    QElapsedTimer m_clock;
    bool m_probing = false;
    bool m_finished = false;
};
