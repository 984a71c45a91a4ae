#include "BridgeFixture.h"
#include "StandardErrorCapture.h"
#include "bridge/StandardErrorReport.h"

#include <QTest>

using namespace std::chrono_literals;

namespace
{

const QString Refused = QStringLiteral("BRIXServer: Unable to connect to remote host");

QStringList linesOf(const QByteArray &text)
{
    QStringList lines = QString::fromLocal8Bit(text).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// What the bridge writes on standard error as its poll ticks go by, the clock driven by the
// test instead of waited for.
class tst_StandardErrorReport : public QObject
{
    Q_OBJECT

private slots:
    void refusedServerIsSummedUp_data();
    void refusedServerIsSummedUp();
};

void tst_StandardErrorReport::refusedServerIsSummedUp_data()
{
    QTest::addColumn<bool>("display");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("without a display")
        << false
        << QStringList{Refused, "(300 repeats of the last line)", "(10 repeats of the last line)"};
    // With a display each of these was a box somebody dismissed.
    QTest::newRow("with a display") << true << QStringList(311, Refused);
}

// Auto Connect on and a port the socket refuses at once: five minutes of ticks give one line
// and the summary that is then due; a connection made ten ticks later writes what was held
// back since before its own line, at once.
void tst_StandardErrorReport::refusedServerIsSummedUp()
{
    QFETCH(bool, display);
    QFETCH(QStringList, expected);
    BridgeFixture f;
    f.writeConfig({QStringLiteral("Server IP Port=70000"), QStringLiteral("Auto Connect=Yes")});
    auto now = std::chrono::steady_clock::time_point() + 1h;
    auto report = std::make_unique<StandardErrorReport>(
        *f.bridge,
        display ? StandardErrorReport::Scope::Messages : StandardErrorReport::Scope::Everything,
        [&now] { return now; });
    Bridge &b = *f.bridge;
    StandardErrorCapture capture;
    QVERIFY(capture.isCapturing());
    b.tmrPoll.stop();
    b.useSettings([] {
        StoredSettings settings;
        settings.IPPort = 70000;
        settings.AutoConnect = FlagTrue;
        return settings;
    }());

    for (int tick = 0; tick < 311; ++tick) {
        now += 1s;
        b.tmrPoll_Timer();
    }
    StoredSettings reachable = b.settings();
    reachable.IPPort = f.serverPort();
    b.useSettings(reachable);
    b.tmrPoll_Timer();
    QVERIFY(f.waitForConnected());
    report.reset();

    if (!display)
        expected << QStringLiteral("Connected to server 127.0.0.1 port %1").arg(f.serverPort());
    QCOMPARE(linesOf(capture.text()), expected);
}

QTEST_GUILESS_MAIN(tst_StandardErrorReport)
#include "tst_standarderrorreport.moc"
