/*
 * Tests the poll timer of the Bridge and the caret escapes in its send string. expandCaretEscapes
 * turns ^@ through ^_ into control bytes and leaves other pairs as written. A tick sends the
 * expanded string on its first call and then on every sixtieth. It flashes the network signal even
 * when there is no text, and it reconnects only when unconnected with Auto Connect at -1. Each
 * Bridge test stops the running poll timer and calls the handler by hand, so the test controls the
 * count of ticks.
 */
#include "BridgeFixture.h"
#include "bridge/CaretEscapes.h"

#include <QSignalSpy>
#include <QTest>

class tst_PollTimer : public QObject
{
    Q_OBJECT

private slots:
    void caretEscapes_data();
    void caretEscapes();
    void sendsOnFirstTickThenEverySixtieth();
    void emptyTextStillFlashes();
    void reconnectsOnlyWhenUnconnectedAndAutoConnect_data();
    void reconnectsOnlyWhenUnconnectedAndAutoConnect();
};

void tst_PollTimer::caretEscapes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("plain") << QByteArray("ABC") << QByteArray("ABC");
    // A caret at the end has nothing to escape and is dropped.
    QTest::newRow("trailing caret dropped") << QByteArray("ABC^") << QByteArray("ABC");
    // The first two carets make ^^, which is byte 0x1E, and the third is trailing and dropped.
    QTest::newRow("three carets") << QByteArray("^^^") << QByteArray("\x1e");
    QTest::newRow("CR LF") << QByteArray("^M^J") << QByteArray("\r\n");
    QTest::newRow("NUL") << QByteArray("a^@b") << QByteArray("a\0b", 3);
    QTest::newRow("ESC to unit separator")
        << QByteArray("^[^\\^]^_") << QByteArray("\x1b\x1c\x1d\x1f");
    // Only characters from @ to _ are escaped, so lower case, tilde, question mark and bytes above
    // 127 keep their caret.
    QTest::newRow("lower case stays") << QByteArray("^a") << QByteArray("^a");
    QTest::newRow("tilde stays") << QByteArray("^~") << QByteArray("^~");
    QTest::newRow("question mark stays") << QByteArray("^?") << QByteArray("^?");
    QTest::newRow("code above 127 stays") << QByteArray("^\xe9") << QByteArray("^\xe9");
    // Escapes are read from left to right: ^^ becomes 0x1E and the M stays plain.
    QTest::newRow("caret then caret escape") << QByteArray("^^M") << QByteArray("\x1eM");
}

void tst_PollTimer::caretEscapes()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, sent);
    QCOMPARE(expandCaretEscapes(text), sent);
}

void tst_PollTimer::sendsOnFirstTickThenEverySixtieth()
{
    BridgeFixture f;
    f.writeConfig({QStringLiteral("Send String=KEEP^M^J")});
    Bridge &b = f.load();
    b.tmrPoll.stop();
    QVERIFY(f.waitForConnected());

    // The first tick sends at once and sets the countdown to 59.
    b.tmrPoll_Timer();
    QTRY_COMPARE(f.peer->bytesAvailable(), qint64(6));
    QCOMPARE(f.peer->readAll(), QByteArray("KEEP\r\n"));
    QCOMPARE(b.pollCountdown(), 59);
    // 59 more ticks run the countdown to 0 without sending, and the next tick sends again, 60
    // ticks after the first.
    for (int tick = 0; tick < 59; ++tick)
        b.tmrPoll_Timer();
    QCOMPARE(b.pollCountdown(), 0);
    QVERIFY(!f.peer->waitForReadyRead(100));

    b.tmrPoll_Timer();
    QTRY_COMPARE(f.peer->bytesAvailable(), qint64(6));
    QCOMPARE(f.peer->readAll(), QByteArray("KEEP\r\n"));
}

void tst_PollTimer::emptyTextStillFlashes()
{
    BridgeFixture f;
    Bridge &b = f.load();
    b.tmrPoll.stop();
    QSignalSpy network(&b, &Bridge::networkActivity);
    b.tmrPoll_Timer();
    QCOMPARE(network.size(), 1);
    QCOMPARE(b.pollCountdown(), 59);
}

void tst_PollTimer::reconnectsOnlyWhenUnconnectedAndAutoConnect_data()
{
    QTest::addColumn<int>("autoConnect");
    QTest::addColumn<bool>("reconnects");
    // Only -1 turns reconnecting on, and the row with 1 shows that other nonzero values count as
    // off.
    QTest::newRow("on") << -1 << true;
    QTest::newRow("off") << 0 << false;
    QTest::newRow("one is not true") << 1 << false;
}

void tst_PollTimer::reconnectsOnlyWhenUnconnectedAndAutoConnect()
{
    QFETCH(int, autoConnect);
    QFETCH(bool, reconnects);
    BridgeFixture f;
    Bridge &b = f.load();
    b.tmrPoll.stop();
    QVERIFY(f.waitForConnected());
    StoredSettings settings = b.settings();
    settings.AutoConnect = Flag(autoConnect);
    b.useSettings(settings);

    // A tick while connected starts nothing new.
    b.tmrPoll_Timer();
    QVERIFY(!f.server.waitForNewConnection(100));

    f.peer->close();
    // Closing the server's end makes the bridge drop the connection before the next tick.
    QTRY_VERIFY(!b.isConnected());
    b.tmrPoll_Timer();
    QCOMPARE(QTest::qWaitFor([&] { return f.server.hasPendingConnections(); }, 1000), reconnects);
    QCOMPARE(b.isConnected(), reconnects);
}

QTEST_GUILESS_MAIN(tst_PollTimer)
#include "tst_polltimer.moc"
