#include "Lab.h"

#include "Console.h"
#include "DeviceHolders.h"

#include <QDir>

#include <chrono>

Lab::Lab(const LabOptions &options, QObject *parent) : QObject(parent), m_options(options)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &Lab::timedOut);
    connect(&m_server, &ServerModule::peerConnected, this, [this](const QString &peer) {
        Console::line(QStringLiteral("CONNECTED ") + peer);
        // Checked at each connection, and the runs check again when they end.
        checkHolders();
    });
    connect(&m_server, &ServerModule::peerDisconnected, this,
            [] { Console::line(QStringLiteral("DISCONNECTED")); });
}

bool Lab::setUp()
{
    if (!m_server.listen(m_options.port)) {
        Console::line(QStringLiteral("ERROR cannot listen on 127.0.0.1:%1: %2")
                          .arg(m_options.port)
                          .arg(m_server.errorString()));
        return false;
    }
    // port() rather than the option, so with --port 0 the line shows the port the system chose.
    Console::line(QStringLiteral("LISTEN 127.0.0.1:%1").arg(m_server.port()));
    if (!openSwitcher()) {
        Console::line(QStringLiteral("ERROR cannot open a pseudo-terminal"));
        return false;
    }
    if (!m_options.dir.isEmpty() && !linkSwitcher())
        return false;
    Console::line(QStringLiteral("PTY ") + m_switcher->slavePath());
    return true;
}

void Lab::armDeadline()
{
    m_deadline.start(std::chrono::seconds(m_options.timeout));
}

// Terminals to avoid stay open, unused, until the lab ends, so the system hands out others.
bool Lab::openSwitcher()
{
    // Each try opens a fresh terminal. One on the avoid list stays open, owned by the lab, so the
    // next open cannot be handed the same path. After 64 avoided terminals it gives up.
    constexpr int MaxTries = 64;
    for (int tries = 0; tries < MaxTries; ++tries) {
        auto *terminal = new PseudoTerminal(this);
        if (!terminal->open())
            return false;
        if (!m_options.avoid.contains(terminal->slavePath())) {
            m_switcher = terminal;
            return true;
        }
    }
    return false;
}

bool Lab::linkSwitcher()
{
    const QString name = QStringLiteral("com%1").arg(m_options.com);
    const QString link = QDir(m_options.dir).absoluteFilePath(name);
    if (!m_switcher->linkAs(m_options.dir, name)) {
        Console::line(QStringLiteral("ERROR cannot link ") + link);
        return false;
    }
    Console::line(QStringLiteral("LINK ") + link);
    return true;
}

void Lab::checkHolders()
{
    const QStringList holders = deviceHolders(m_switcher->slavePath());
    // Warns only when the set differs from the one kept, so the same crowd is not reported twice.
    if (holders.size() > 1 && holders != m_holders)
        Console::line(QStringLiteral("WARNING %1 is open in more than one process: %2")
                          .arg(m_switcher->slavePath(), holders.join(QLatin1Char(' '))));
    // Only a larger set replaces the kept one, so mostHolders() is the peak, not the latest count.
    if (holders.size() > m_holders.size())
        m_holders = holders;
}
