#pragma once

#include <QString>
#include <QStringList>

// Lines for the person or the script watching velk-lab, flushed at once so a script that
// waits for one sees it as soon as it is printed.
namespace Console
{
void line(const QString &text);
// A line with the time of day in front, for the demo's running commentary.
void timed(const QString &text);
} // namespace Console

// The machine-readable summary of a run: "RESULT mode=... key=value ...".
class ResultLine
{
public:
    explicit ResultLine(const QString &mode, const QString &status);
    ResultLine &add(const QString &key, const QString &value);
    ResultLine &add(const QString &key, qint64 value);
    ResultLine &add(const QString &key, double value);
    void print() const;

private:
    QStringList m_fields;
};
