/*
 * Sets up one bridge under test with a fake serial device, a listening server and its own
 * configuration, records what the bridge signals, and offers waits that keep the event loop
 * turning until the bridge connects or traffic arrives.
 */
#include "BridgeFixture.h"

#include <QFile>
#include <QTest>

BridgeFixture::BridgeFixture() : bridge(std::make_unique<Bridge>())
{
    pty.open();
    pty.linkAs(dir.path(), QStringLiteral("com1"));
    // The listener must be up before writeConfig, which writes serverPort(), the port the system
    // chose.
    server.listen(QHostAddress::LocalHost);
    // With the bridge as the connection's context, the recorders stop when the bridge is
    // destroyed.
    QObject::connect(bridge.get(), &Bridge::messageBox, bridge.get(),
                     [this](const MessageRequest &box) { boxes.append(box); });
    QObject::connect(bridge.get(), &Bridge::connectionChanged, bridge.get(),
                     [this](bool connected) { connectionStates.append(connected); });
    writeConfig();
}

BridgeFixture::~BridgeFixture() = default;

void BridgeFixture::writeConfig(const QStringList &extraLines)
{
    QFile file(dir.filePath(QStringLiteral("velkbrix.ini")));
    file.open(QIODevice::WriteOnly);
    // Only the server port is written; any other key comes from extraLines alone.
    file.write(QStringLiteral("Server IP Port=%1\r\n").arg(server.serverPort()).toLatin1());
    for (const QString &line : extraLines)
        file.write((line + QStringLiteral("\r\n")).toLatin1());
}

Bridge &BridgeFixture::load()
{
    bridge->Form_Load(dir.path());
    return *bridge;
}

QTcpSocket *BridgeFixture::waitForPeer(int timeoutMs)
{
    // The bridge connects from the event loop, so the wait must keep it turning.
    if (!peer && QTest::qWaitFor([this] { return server.hasPendingConnections(); }, timeoutMs))
        peer = server.nextPendingConnection();
    // Stays null when no connection arrived in time; once set, later calls return it without
    // waiting.
    return peer;
}

bool BridgeFixture::waitForConnected(int timeoutMs)
{
    if (!waitForPeer(timeoutMs))
        return false;
    return QTest::qWaitFor([this] { return bridge->isConnected(); }, timeoutMs);
}

bool BridgeFixture::exchangeBothWays()
{
    const QByteArray toServer("from the switcher");
    const QByteArray toSwitcher("from the server");
    QByteArray atServer;
    // Bytes the bridge sent earlier are dropped so that only this exchange is compared.
    pty.takeReceived();
    pty.send(toServer);
    const bool serverGotIt = QTest::qWaitFor(
        [&] {
            // Data can arrive in several pieces, so reads are collected until the whole text is
            // there.
            atServer += peer->readAll();
            return atServer.size() >= toServer.size();
        },
        5000);
    peer->write(toSwitcher);
    const bool switcherGotIt =
        QTest::qWaitFor([&] { return pty.received().size() >= toSwitcher.size(); }, 5000);
    // Exact equality also fails on extra or reordered bytes, not only on missing ones.
    return serverGotIt && switcherGotIt && atServer == toServer && pty.received() == toSwitcher;
}

StoredSettings settingsFor(quint16 port)
{
    StoredSettings settings;
    settings.IPPort = port;
    return settings;
}
