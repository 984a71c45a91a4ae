/*
 * Table-driven check of ParseLeadingNumber, which reads a number from the start of a text and
 * rounds it to an int. The rows pin down which characters are skipped and which end the number,
 * the sign, fraction and exponent forms, round-half-to-even, and the limits of int. parse()
 * compares the result for each row that has a value. For each row without one, it expects a
 * Failure carrying a nonzero number and a description.
 */
#include "files/FileAccess.h"

#include <QTest>

#include <limits>
#include <optional>

using FileAccess::ParseLeadingNumber;

class tst_LeadingNumber : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

// Registered so that an absent optional can mark the rows where parsing must throw.
Q_DECLARE_METATYPE(std::optional<int>)

void tst_LeadingNumber::parse_data()
{
    QTest::addColumn<QString>("text");
    // Empty when the value does not fit and the parse must fail.
    QTest::addColumn<std::optional<int>>("expected");
    const std::optional<int> fails;
    // A thousand-digit value, far beyond the range of int.
    const QString thousandNines(1000, QLatin1Char('9'));
    // The 999 zeros after the point put the 5 in the thousandth decimal place, and the exponent
    // brings it back to a whole 5.
    const QString tinyFive = QStringLiteral("0.") + QString(999, QLatin1Char('0')) +
                             QStringLiteral("5e1000"); // 5 * 10^-1000 * 10^1000

    QTest::newRow("trailing letters") << QStringLiteral("3x") << std::optional(3);
    // Spaces, tabs and line feeds between characters are skipped, so these rows read as 12, while
    // a carriage return ends the number at 5.
    QTest::newRow("blanks between digits") << QStringLiteral(" 1 2 ") << std::optional(12);
    QTest::newRow("tab and line feed") << QStringLiteral("\t1\n2") << std::optional(12);
    QTest::newRow("carriage return ends") << QStringLiteral("5\r6") << std::optional(5);
    QTest::newRow("negative") << QStringLiteral("-2") << std::optional(-2);
    QTest::newRow("explicit plus") << QStringLiteral("+7") << std::optional(7);
    // Exact halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2 and 0.5
    // gives 0.
    QTest::newRow("half to even down") << QStringLiteral("2.5") << std::optional(2);
    QTest::newRow("half to even up") << QStringLiteral("3.5") << std::optional(4);
    QTest::newRow("negative half") << QStringLiteral("-2.5") << std::optional(-2);
    QTest::newRow("zero point five") << QStringLiteral("0.5") << std::optional(0);
    // Any nonzero digit past the half, however far out, tips the rounding up to 3.
    QTest::newRow("just above half")
        << QStringLiteral("2.5000000000000000000001") << std::optional(3);
    QTest::newRow("below half") << QStringLiteral("2.4999999999") << std::optional(2);
    // Blanks may split the sign, digits and point: the text reads as -3.7, which rounds to -4.
    QTest::newRow("spread out") << QStringLiteral(" - 3 . 7 ") << std::optional(-4);
    QTest::newRow("exponent") << QStringLiteral("1e3") << std::optional(1000);
    QTest::newRow("negative exponent") << QStringLiteral("1E-1") << std::optional(0);
    // An exponent marker with no digits after it is ignored, which leaves 1.
    QTest::newRow("exponent without digits") << QStringLiteral("1e+") << std::optional(1);
    QTest::newRow("dot then exponent") << QStringLiteral("1.e2") << std::optional(100);
    QTest::newRow("leading dot") << QStringLiteral(".5") << std::optional(0);
    QTest::newRow("leading dot with exponent") << QStringLiteral("+.5e1") << std::optional(5);
    QTest::newRow("leading zeros")
        << QStringLiteral("000000000000000000000042") << std::optional(42);
    QTest::newRow("exponent leading zeros")
        << QStringLiteral("1e0000000000000000000002") << std::optional(100);
    // Text with no number in it gives 0 rather than failing.
    QTest::newRow("letters") << QStringLiteral("abc") << std::optional(0);
    QTest::newRow("empty") << QString() << std::optional(0);
    QTest::newRow("sign only") << QStringLiteral("+") << std::optional(0);
    QTest::newRow("dot only") << QStringLiteral(".") << std::optional(0);
    QTest::newRow("double sign") << QStringLiteral("--1") << std::optional(0);
    QTest::newRow("exponent only") << QStringLiteral("e5") << std::optional(0);
    // Only decimal is read, so the x stops the number at 0.
    QTest::newRow("no hexadecimal") << QStringLiteral("0x1A") << std::optional(0);
    QTest::newRow("comma ends") << QStringLiteral("1,5") << std::optional(1);
    QTest::newRow("negative zero") << QStringLiteral("-0") << std::optional(0);
    QTest::newRow("largest") << QStringLiteral("2147483647") << std::optional(2147483647);
    QTest::newRow("largest minus half")
        << QStringLiteral("2147483646.5") << std::optional(2147483646);
    // 2147483647.5 rounds to the even 2147483648, which overflows, whereas -2147483648.5 rounds to
    // the even -2147483648, which fits.
    QTest::newRow("largest plus half") << QStringLiteral("2147483647.5") << fails;
    QTest::newRow("smallest") << QStringLiteral("-2147483648")
                              << std::optional(std::numeric_limits<int>::min());
    QTest::newRow("smallest minus half")
        << QStringLiteral("-2147483648.5") << std::optional(std::numeric_limits<int>::min());
    QTest::newRow("one too large") << QStringLiteral("2147483648") << fails;
    QTest::newRow("one too small") << QStringLiteral("-2147483649") << fails;
    QTest::newRow("huge exponent") << QStringLiteral("1e400") << fails;
    QTest::newRow("tiny exponent") << QStringLiteral("1e-400") << std::optional(0);
    // Exponents too large for any machine integer still fail or give 0 rather than wrapping, and a
    // zero mantissa stays 0 whatever its exponent.
    QTest::newRow("giant exponent") << QStringLiteral("1e99999999999") << fails;
    QTest::newRow("giant negative exponent")
        << QStringLiteral("-7e-99999999999") << std::optional(0);
    QTest::newRow("zero with giant exponent")
        << QStringLiteral("0e99999999999") << std::optional(0);
    QTest::newRow("thousand digits") << thousandNines << fails;
    // A one followed by 1000 zeros, scaled by e-1000, is exactly 1, so the count of digits alone
    // does not decide overflow.
    QTest::newRow("thousand digits scaled down")
        << QStringLiteral("1") + QString(1000, QLatin1Char('0')) + QStringLiteral("e-1000")
        << std::optional(1);
    QTest::newRow("thousand fraction digits") << tinyFive << std::optional(5);
}

void tst_LeadingNumber::parse()
{
    QFETCH(QString, text);
    QFETCH(std::optional<int>, expected);

    if (expected) {
        QCOMPARE(ParseLeadingNumber(text), *expected);
        return;
    }
    try {
        const int value = ParseLeadingNumber(text);
        // Reaching this line means that a row which should overflow returned a value.
        QFAIL(qPrintable(QStringLiteral("gave %1 instead of failing").arg(value)));
    } catch (const Failure &failure) {
        QVERIFY(failure.number() != 0);
        QVERIFY(!failure.description().isEmpty());
    }
}

QTEST_GUILESS_MAIN(tst_LeadingNumber)
#include "tst_leadingnumber.moc"
