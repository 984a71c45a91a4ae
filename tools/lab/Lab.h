#pragma once

#include "LabOptions.h"
#include "PseudoTerminal.h"
#include "ServerModule.h"

#include <QObject>
#include <QTimer>

// Both ends of the bridge under test: the Switcher on a pseudo-terminal linked into the
// program folder, and the Server Module listening on 127.0.0.1.
class Lab : public QObject
{
    Q_OBJECT

public:
    explicit Lab(const LabOptions &options, QObject *parent = nullptr);

    // Listens, opens and links the terminal, then prints PTY as the last line of set-up:
    // once a script sees it, the bridge (or socat) can be started.
    bool setUp();
    // Ends the run with timedOut() if it is still going after --timeout seconds.
    void armDeadline();

    const LabOptions &options() const { return m_options; }
    PseudoTerminal &switcher() { return *m_switcher; }
    ServerModule &server() { return m_server; }

    // Looks again at which processes hold the terminal and warns when there is more
    // than the one bridge: on a shared machine a program left running with a stale comN
    // link can open a recycled pseudo-terminal and take bytes.
    void checkHolders();
    // The most processes seen holding the terminal at once.
    qsizetype mostHolders() const { return m_holders.size(); }

signals:
    void timedOut();

private:
    bool openSwitcher();
    bool linkSwitcher();

    LabOptions m_options;
    PseudoTerminal *m_switcher = nullptr;
    ServerModule m_server;
    QTimer m_deadline;
    QStringList m_holders;
};
