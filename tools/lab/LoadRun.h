#pragma once

#include "Console.h"

#include <QElapsedTimer>
#include <QObject>

class Lab;

// A measured run: starts when the bridge first connects to the Server Module, ends with
// one RESULT line and the process's exit code (0 passed, 1 failed or timed out).
class LoadRun : public QObject
{
    Q_OBJECT

public:
    explicit LoadRun(Lab &lab);

protected:
    virtual void begin() = 0;
    virtual void report(const QString &status) = 0;
    void finish(bool passed);
    // The start of the RESULT line, with the most processes seen holding the terminal:
    // one (the bridge) is expected, more mean the run was disturbed.
    ResultLine result(const QString &mode, const QString &status) const;
    double secondsSinceBegin() const { return double(m_clock.nsecsElapsed()) / 1e9; }
    qint64 nanosSinceBegin() const { return m_clock.nsecsElapsed(); }

    Lab &m_lab;

private:
    void onPeerConnected();
    void onTimedOut();
    void end(const QString &status, int exitCode);

    QElapsedTimer m_clock;
    bool m_finished = false;
};
