#include "IPAddressEntry.h"
#include "files/FileAccess.h"

#include <QStringList>

#include <algorithm>

// The fourth part runs to the end of the text, further dots included, and is read as a
// number like the others; all four are read before the address is replaced.
bool NormalizeIPAddress(const QString &text, QString &address)
{
    const qsizetype first = text.indexOf(QLatin1Char('.'));
    if (first < 0)
        return false;
    const qsizetype second = text.indexOf(QLatin1Char('.'), first + 1);
    if (second < 0)
        return false;
    const qsizetype third = text.indexOf(QLatin1Char('.'), second + 1);
    if (third < 0 || third == text.size() - 1)
        return false;
    const QString parts[] = {text.left(first), text.mid(first + 1, second - first - 1),
                             text.mid(second + 1, third - second - 1), text.mid(third + 1)};
    QStringList numbers;
    for (const QString &part : parts) {
        const std::int32_t value = FileAccess::ParseLeadingNumber(part);
        numbers.append(QString::number(std::clamp<std::int32_t>(value, 0, 255)));
    }
    address = numbers.join(QLatin1Char('.'));
    return true;
}
