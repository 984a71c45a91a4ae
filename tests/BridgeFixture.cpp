#include "BridgeFixture.h"
#include "bridge/Variables.h"

#include <QFile>
#include <QTest>

BridgeFixture::BridgeFixture()
{
    Variables::Settings = Variables::SettingsRecord();
    pty.open();
    pty.linkAs(dir.path(), QStringLiteral("com1"));
    server.listen(QHostAddress::LocalHost);
    MessageBox::setObserver([this](const MessageBox::Shown &box) { boxes.append(box); });
    writeConfig();
}

BridgeFixture::~BridgeFixture()
{
    window.reset();
    MessageBox::setObserver(nullptr);
}

void BridgeFixture::writeConfig(const QStringList &extraLines)
{
    QFile file(dir.filePath(QStringLiteral("velkbrix.ini")));
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("Server IP Port=%1\r\n").arg(server.serverPort()).toLatin1());
    for (const QString &line : extraLines)
        file.write((line + QStringLiteral("\r\n")).toLatin1());
}

frmMain &BridgeFixture::load()
{
    window = std::make_unique<frmMain>();
    window->Form_Load(dir.path());
    return *window;
}

QTcpSocket *BridgeFixture::waitForPeer(int timeoutMs)
{
    // The bridge connects from the event loop, so the wait must keep it turning.
    if (!peer && QTest::qWaitFor([this] { return server.hasPendingConnections(); }, timeoutMs))
        peer = server.nextPendingConnection();
    return peer;
}

bool BridgeFixture::waitForConnected(int timeoutMs)
{
    if (!waitForPeer(timeoutMs))
        return false;
    return QTest::qWaitFor([] { return isTrue(Variables::Settings.Connected); }, timeoutMs);
}

bool BridgeFixture::exchangeBothWays()
{
    const QByteArray toServer("from the switcher");
    const QByteArray toSwitcher("from the server");
    QByteArray atServer;
    pty.takeReceived();
    pty.send(toServer);
    const bool serverGotIt = QTest::qWaitFor(
        [&] {
            atServer += peer->readAll();
            return atServer.size() >= toServer.size();
        },
        5000);
    peer->write(toSwitcher);
    const bool switcherGotIt =
        QTest::qWaitFor([&] { return pty.received().size() >= toSwitcher.size(); }, 5000);
    return serverGotIt && switcherGotIt && atServer == toServer && pty.received() == toSwitcher;
}
