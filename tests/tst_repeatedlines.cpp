/*
 * Checks RepeatedLines, which passes lines on to a sink but holds back runs of recently written
 * lines and writes a count of them instead. Each data row is a script of steps. written() plays
 * the script against a clock the test moves itself, calling write or flush for each step. It then
 * compares everything that reached the sink with the expected list. The rows cover a single line
 * repeated, groups of lines repeated, lines shown a set number of times before being held, the
 * look-back over distinct lines, the time window, and flushes.
 */
#include "system/RepeatedLines.h"

#include <QTest>

using namespace std::chrono_literals;

namespace
{

// What one poll tick after another writes, so many times, so far apart; a step without a line
// is a flush, as before a new state is reported.
struct Step {
    QString line;
    int times = 1;
    std::chrono::seconds apart = 1s;
    // Passed to write as its second argument; with 2, as in cycles(30, 2), Connected and Lost are
    // each written twice before they are held.
    int showsBeforeHeld = 1;
};
using Script = QList<Step>;

const QString Refused = QStringLiteral("BRIXServer: Unable to connect to remote host");
const QString Connected = QStringLiteral("Connected to server 127.0.0.1 port 1260");
const QString Lost = QStringLiteral("Connection to server 127.0.0.1 port 1260 lost");
const QString DeviceGone = QStringLiteral("Serial device /dev/ttyUSB0 is gone");
// Zero seconds apart, so the flush happens at the same moment as the step before it.
const Step Flush = {QString(), 1, 0s};

// A connection made and lost once a second each, so many times, its lines held from the
// given show on.
Script cycles(int count, int showsBeforeHeld = 1)
{
    Script script;
    for (int i = 0; i < count; ++i)
        script << Step{Connected, 1, 1s, showsBeforeHeld} << Step{Lost, 1, 1s, showsBeforeHeld};
    return script;
}

// One step per character, each a second after the last, giving distinct single-letter lines.
Script letters(const QString &text)
{
    Script script;
    for (const QChar letter : text)
        script << Step{QString(letter)};
    return script;
}

} // namespace

Q_DECLARE_METATYPE(Script)

class tst_RepeatedLines : public QObject
{
    Q_OBJECT

private slots:
    void written_data();
    void written();
};

void tst_RepeatedLines::written_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("refused connect for a minute") << Script{{Refused, 60}} << QStringList{Refused};
    QTest::newRow("refused connect until a summary is due")
        << Script{{Refused, 301}} << QStringList{Refused, "(300 repeats of the last line)"};
    // 721 writes are one shown line and 720 repeats: two summaries of 300, and the last 120 are
    // still held because nothing flushes them.
    QTest::newRow("refused connect for twelve minutes")
        << Script{{Refused, 721}}
        << QStringList{Refused, "(300 repeats of the last line)", "(300 repeats of the last line)"};
    QTest::newRow("refused connect, then connected")
        << Script{{Refused, 60}, {Connected}}
        << QStringList{Refused, "(59 repeats of the last line)", Connected};
    QTest::newRow("refused connect, then a flush")
        << Script{{Refused, 60}, Flush} << QStringList{Refused, "(59 repeats of the last line)"};
    QTest::newRow("one repeat") << Script{{Refused, 2}, Flush}
                                << QStringList{Refused, "(1 repeat of the last line)"};
    QTest::newRow("connected and lost for a minute") << cycles(30) << QStringList{Connected, Lost};
    // 151 cycles are 302 lines: two are shown, and 300 held lines make the summary due, so the
    // count is of lines, not of cycles.
    QTest::newRow("connected and lost until a summary is due")
        << cycles(151) << QStringList{Connected, Lost, "(300 repeats of the last 2 lines)"};
    QTest::newRow("connected and lost, then a flush")
        << cycles(30) + Script{Flush}
        << QStringList{Connected, Lost, "(58 repeats of the last 2 lines)"};
    QTest::newRow("a state lost and regained once, told each time")
        << cycles(1, 2) + Script{{Connected, 1, 1s, 2}} << QStringList{Connected, Lost, Connected};
    // With two shows before holding, the first two cycles are written in full, and the other 56 of
    // the 60 lines are summed up at the flush.
    QTest::newRow("a state coming and going, told twice")
        << cycles(30, 2) + Script{Flush}
        << QStringList{Connected, Lost, Connected, Lost, "(56 repeats of the last 2 lines)"};
    QTest::newRow("a new line among repeats")
        << cycles(5) + Script{{DeviceGone}}
        << QStringList{Connected, Lost, "(8 repeats of the last 2 lines)", DeviceGone};
    QTest::newRow("a new line with nothing held")
        << Script{{Refused}, {DeviceGone}} << QStringList{Refused, DeviceGone};
    QTest::newRow("an older line repeats")
        << letters("ABC") + Script{{"A", 5}, Flush}
        << QStringList{"A", "B", "C", "(5 repeats of the last 3 lines)"};
    // A, B, C, D and E are five distinct lines, so the last A is beyond the look-back of four and
    // is written as new.
    QTest::newRow("only the last four distinct lines count")
        << letters("ABCDEA") << QStringList{"A", "B", "C", "D", "E", "A"};
    // Five minutes after the last sighting the line counts as new; the next row shows that four
    // minutes still counts as a repeat.
    QTest::newRow("a line not seen within the window")
        << Script{{Refused}, {Refused, 1, 5min}} << QStringList{Refused, Refused};
    QTest::newRow("each repeat keeps a line in the window")
        << Script{{Refused}, {Refused, 2, 4min}, Flush}
        << QStringList{Refused, "(2 repeats of the last line)"};
    // A comes back six minutes after it was last written, so it is written anew; B, only two
    // minutes old, then repeats three times as part of the last two lines, B and A.
    QTest::newRow("a line written again moves to the end")
        << Script{{"A"}, {"B", 1, 4min}, {"A", 1, 2min}, {"B", 3}, Flush}
        << QStringList{"A", "B", "A", "(3 repeats of the last 2 lines)"};
    QTest::newRow("a flush with nothing held")
        << Script{{Refused}, Flush, Flush} << QStringList{Refused};
}

void tst_RepeatedLines::written()
{
    QFETCH(Script, script);
    QFETCH(QStringList, expected);

    // The clock starts an hour past its epoch and moves only when a step advances it.
    auto now = std::chrono::steady_clock::time_point() + 1h;
    QStringList written;
    RepeatedLines lines([&written](const QString &line) { written.append(line); },
                        [&now] { return now; });
    for (const Step &step : script) {
        for (int i = 0; i < step.times; ++i) {
            // Time moves before each write, so even the first write lands one step's apart after
            // the start.
            now += step.apart;
            if (step.line.isEmpty())
                lines.flush();
            else
                lines.write(step.line, step.showsBeforeHeld);
        }
    }

    // Only what reached the sink is compared; lines still held and never flushed do not appear.
    QCOMPARE(written, expected);
}

QTEST_GUILESS_MAIN(tst_RepeatedLines)
#include "tst_repeatedlines.moc"
