/*
 * Prints lines to standard output, flushing each one at once. ResultLine gathers "key=value"
 * fields after "RESULT", mode and status, and prints them joined by spaces on one line.
 */
#include "Console.h"

#include <QTime>

#include <cstdio>

namespace Console
{

void line(const QString &text)
{
    // The newline is added before conversion, so text and line end go out in a single fputs.
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void timed(const QString &text)
{
    line(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz ")) + text);
}

} // namespace Console

ResultLine::ResultLine(const QString &mode, const QString &status)
{
    m_fields << QStringLiteral("RESULT") << QStringLiteral("mode=") + mode
             << QStringLiteral("status=") + status;
}

ResultLine &ResultLine::add(const QString &key, const QString &value)
{
    m_fields << key + QLatin1Char('=') + value;
    return *this;
}

ResultLine &ResultLine::add(const QString &key, qint64 value)
{
    return add(key, QString::number(value));
}

ResultLine &ResultLine::add(const QString &key, double value)
{
    // Doubles always get four decimals: 0.5 prints as "0.5000".
    return add(key, QString::number(value, 'f', 4));
}

void ResultLine::print() const
{
    Console::line(m_fields.join(QLatin1Char(' ')));
}
