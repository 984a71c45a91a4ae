/*
 * Builds nft scripts that create an inet table holding one output-hook chain, flush that chain and
 * add rules for the port, then feeds each script to nft on its standard input. Each public method
 * replaces the whole rule set rather than adding to it, because setRules always flushes the chain
 * first. Once any rule set has been sent, the destructor deletes the table.
 */
#include "Firewall.h"

#include <QProcess>
#include <QStandardPaths>

namespace
{

// On loopback every packet is sent from this host, so the output hook sees each one once.
const QByteArray Chain = "inet velktest out";
// nft's "add" keeps a table or chain that already exists, so this prefix can open every script.
const QByteArray MakeChain =
    "add table inet velktest\n"
    "add chain inet velktest out { type filter hook output priority 0 ; }\n";

} // namespace

Firewall::~Firewall()
{
    // The flag is set before the script runs, so the table is deleted even after a failed
    // setRules; the result of this delete is not checked.
    if (m_tableMade)
        run("delete table inet velktest\n");
}

QString Firewall::program()
{
    const QString name = QStringLiteral("nft");
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    // Falls back to the sbin folders, which may be missing from an ordinary user's PATH.
    return QStandardPaths::findExecutable(name,
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

bool Firewall::dropEverything()
{
    const QByteArray port = QByteArray::number(m_port);
    // Source port catches what the server sends, destination port what it receives; on loopback
    // the output hook sees both.
    return setRules({"tcp sport " + port + " drop", "tcp dport " + port + " drop"});
}

bool Firewall::dropHandshakes()
{
    // A SYN has flags & (syn | ack) == syn and is dropped; a SYN-ACK gives syn | ack and passes,
    // as do all later packets.
    return setRules(
        {"tcp dport " + QByteArray::number(m_port) + " tcp flags & (syn | ack) == syn drop"});
}

bool Firewall::allowEverything()
{
    return setRules({});
}

bool Firewall::setRules(const QByteArrayList &rules)
{
    // With an empty list only the flush remains, which leaves an empty chain that lets everything
    // through.
    QByteArray script = MakeChain + "flush chain " + Chain + "\n";
    for (const QByteArray &rule : rules)
        script += "add rule " + Chain + " " + rule + "\n";
    m_tableMade = true;
    return run(script);
}

bool Firewall::run(const QByteArray &script)
{
    QProcess nft;
    // "-f -" makes nft read its script from standard input.
    nft.start(program(), {QStringLiteral("-f"), QStringLiteral("-")});
    if (!nft.waitForStarted())
        return false;
    nft.write(script);
    // Closing the write channel ends nft's input; without it nft would keep waiting for more
    // script.
    nft.closeWriteChannel();
    return nft.waitForFinished() && nft.exitStatus() == QProcess::NormalExit && nft.exitCode() == 0;
}
