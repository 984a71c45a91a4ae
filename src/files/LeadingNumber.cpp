#include "FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace FileAccess
{

namespace
{

// A decimal number kept exactly: value = digits * 10^exponent. Reading it through a double
// would round thousand-digit texts and halves such as 2.50000000000000000001 wrongly.
struct Decimal {
    bool negative = false;
    std::string digits; // significant digits without leading zeros; empty means zero
    std::int64_t exponent = 0;
};

// Larger than any text can make the digit count, so a capped exponent still decides the
// magnitude correctly while the arithmetic stays far from overflow.
constexpr std::int64_t ExponentCap = std::int64_t(1) << 40;

bool isIgnored(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

class Scanner
{
public:
    explicit Scanner(const QString &text)
    {
        m_text.reserve(text.size());
        for (QChar c : text) {
            if (!isIgnored(c))
                m_text.append(c);
        }
    }

    bool digitAhead() const
    {
        return m_pos < m_text.size() && m_text[m_pos] >= QLatin1Char('0') &&
               m_text[m_pos] <= QLatin1Char('9');
    }
    int takeDigit() { return m_text[m_pos++].unicode() - '0'; }

    bool take(char c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char(c)) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // An optional sign; true when it was "-".
    bool takeSign() { return !take('+') && take('-'); }

    qsizetype position() const { return m_pos; }
    void rewind(qsizetype pos) { m_pos = pos; }

private:
    QString m_text;
    qsizetype m_pos = 0;
};

void appendDigit(Decimal &number, int digit)
{
    if (digit != 0 || !number.digits.empty())
        number.digits.push_back(char('0' + digit));
}

// "E", an optional sign and digits; nothing is consumed when no digit follows.
std::int64_t scanExponent(Scanner &scanner)
{
    const qsizetype start = scanner.position();
    if (!scanner.take('E') && !scanner.take('e'))
        return 0;
    const bool negative = scanner.takeSign();
    if (!scanner.digitAhead()) {
        scanner.rewind(start);
        return 0;
    }
    std::int64_t exponent = 0;
    while (scanner.digitAhead())
        exponent = std::min(exponent * 10 + scanner.takeDigit(), ExponentCap);
    return negative ? -exponent : exponent;
}

Decimal scanDecimal(const QString &text)
{
    Scanner scanner(text);
    Decimal number;
    number.negative = scanner.takeSign();
    bool anyDigit = false;
    while (scanner.digitAhead()) {
        appendDigit(number, scanner.takeDigit());
        anyDigit = true;
    }
    std::int64_t fractionDigits = 0;
    if (scanner.take('.')) {
        while (scanner.digitAhead()) {
            appendDigit(number, scanner.takeDigit());
            ++fractionDigits;
            anyDigit = true;
        }
    }
    if (!anyDigit)
        return {};
    number.exponent = scanExponent(scanner) - fractionDigits;
    return number;
}

enum class Fraction { BelowHalf, Half, AboveHalf };

// The part of the digits after the first `wholeDigits` of them, compared with one half.
Fraction classifyFraction(const std::string &digits, std::int64_t wholeDigits)
{
    if (wholeDigits < 0 || wholeDigits >= std::int64_t(digits.size()))
        return Fraction::BelowHalf; // below 0.1, or no fraction at all
    const auto first = digits.begin() + wholeDigits;
    if (*first != '5')
        return *first > '5' ? Fraction::AboveHalf : Fraction::BelowHalf;
    const bool moreThanFive = std::any_of(first + 1, digits.end(), [](char d) { return d != '0'; });
    return moreThanFive ? Fraction::AboveHalf : Fraction::Half;
}

std::int32_t roundToInt32(const Decimal &number)
{
    if (number.digits.empty())
        return 0;
    const std::int64_t wholeDigits = std::int64_t(number.digits.size()) + number.exponent;
    if (wholeDigits > 10) // at least 10^10
        throw Failure::fromErrno(ERANGE);
    std::uint64_t whole = 0;
    for (std::int64_t i = 0; i < wholeDigits; ++i)
        whole = whole * 10 + (i < std::int64_t(number.digits.size()) ? number.digits[i] - '0' : 0);
    const Fraction fraction = classifyFraction(number.digits, wholeDigits);
    if (fraction == Fraction::AboveHalf || (fraction == Fraction::Half && whole % 2 == 1))
        ++whole;
    const std::uint64_t limit = number.negative ? 2147483648u : 2147483647u;
    if (whole > limit)
        throw Failure::fromErrno(ERANGE);
    return std::int32_t(number.negative ? -std::int64_t(whole) : std::int64_t(whole));
}

} // namespace

std::int32_t ParseLeadingNumber(const QString &text)
{
    return roundToInt32(scanDecimal(text));
}

} // namespace FileAccess
