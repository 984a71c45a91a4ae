/*
 * Tests CommandMatcher, which is told the commands to expect and then fed received bytes,
 * returning them as pieces marked either as an expected command or as other bytes. The helper
 * turns a result into strings, so one comparison checks the order, the kind and the bytes of every
 * piece.
 */
#include "CommandMatcher.h"

#include <QTest>

using Pieces = QList<CommandMatcher::Piece>;

namespace
{

// "C:" before a command, "X:" before anything else, so a whole result compares at once.
QStringList described(const Pieces &pieces)
{
    QStringList lines;
    for (const CommandMatcher::Piece &piece : pieces)
        lines << (piece.isCommand ? QStringLiteral("C:") : QStringLiteral("X:")) +
                     QString::fromLatin1(piece.bytes);
    return lines;
}

} // namespace

class tst_CommandMatcher : public QObject
{
    Q_OBJECT

private slots:
    void commandArrivesWhole();
    void commandArrivesInPieces();
    void keepAliveBetweenCommands();
    void keepAliveWithNothingExpected();
    void lostCommandIsSkipped();
    void flushGivesUpOnAPartialCommand();
};

void tst_CommandMatcher::commandArrivesWhole()
{
    CommandMatcher matcher;
    matcher.expect("PING 1\r\n");
    QCOMPARE(described(matcher.feed("PING 1\r\n")), QStringList{"C:PING 1\r\n"});
    QVERIFY(!matcher.holding());
}

void tst_CommandMatcher::commandArrivesInPieces()
{
    CommandMatcher matcher;
    matcher.expect("PING 1\r\n");
    // A beginning of an expected command is held back rather than returned as other bytes.
    QVERIFY(matcher.feed("PIN").isEmpty());
    QVERIFY(matcher.holding());
    QCOMPARE(described(matcher.feed("G 1\r\n")), QStringList{"C:PING 1\r\n"});
}

void tst_CommandMatcher::keepAliveBetweenCommands()
{
    CommandMatcher matcher;
    matcher.expect("PING 1\r\n");
    matcher.expect("PING 2\r\n");
    // Bytes between two expected commands come out as a piece of their own, in stream order.
    QCOMPARE(described(matcher.feed("PING 1\r\nALIVEPING 2\r\n")),
             (QStringList{"C:PING 1\r\n", "X:ALIVE", "C:PING 2\r\n"}));
}

void tst_CommandMatcher::keepAliveWithNothingExpected()
{
    CommandMatcher matcher;
    // With nothing expected, every byte passes straight through and nothing is held.
    QCOMPARE(described(matcher.feed("KEEP ALIVE")), QStringList{"X:KEEP ALIVE"});
    QVERIFY(!matcher.holding());
}

void tst_CommandMatcher::lostCommandIsSkipped()
{
    CommandMatcher matcher;
    matcher.expect("PING 1\r\n");
    matcher.expect("PING 2\r\n");
    // PING 2 is matched although PING 1 was expected first; PING 1 is no longer expected
    // afterwards, so it comes out as other bytes.
    QCOMPARE(described(matcher.feed("PING 2\r\n")), QStringList{"C:PING 2\r\n"});
    QCOMPARE(described(matcher.feed("PING 1\r\n")), QStringList{"X:PING 1\r\n"});
}

void tst_CommandMatcher::flushGivesUpOnAPartialCommand()
{
    CommandMatcher matcher;
    matcher.expect("PING 1\r\n");
    // "HELLO " is released while "PI" is held because it could start "PING 1\r\n"; flush then
    // gives up and releases it as other bytes.
    QCOMPARE(described(matcher.feed("HELLO PI")), QStringList{"X:HELLO "});
    QCOMPARE(described(matcher.flush()), QStringList{"X:PI"});
    QVERIFY(!matcher.holding());
}

QTEST_GUILESS_MAIN(tst_CommandMatcher)
#include "tst_CommandMatcher.moc"
