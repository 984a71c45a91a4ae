// The other texts that come from outside: the periodic send text with its caret escapes,
// the server address typed in the setup dialog, and the serial line settings. No crash or
// undefined behaviour, and each result stays within what the rest of the program expects.
#include "bridge/CaretEscapes.h"
#include "bridge/IPAddressEntry.h"
#include "controls/Failure.h"
#include "controls/SerialPortControl.h"

#include <QHostAddress>
#include <cstdio>
#include <cstdlib>

namespace
{

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

void checkCaretEscapes(const QByteArray &text)
{
    const QByteArray expanded = expandCaretEscapes(text);
    check(expanded.size() <= text.size(), "expansion never grows the text");
    if (!text.contains('^'))
        check(expanded == text, "text without carets is sent unchanged");
}

void checkAddress(const QString &text)
{
    QString address = QStringLiteral("unchanged");
    try {
        if (!NormalizeIPAddress(text, address)) {
            check(address == u"unchanged", "refused address kept");
            return;
        }
    } catch (const Failure &) {
        check(address == u"unchanged", "failed address kept");
        return;
    }
    const QStringList parts = address.split(QLatin1Char('.'));
    check(parts.size() == 4, "four parts");
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        check(ok && value >= 0 && value <= 255 && QString::number(value) == part,
              "each part a plain number from 0 to 255");
    }
}

void checkLineSettings(const QString &text)
{
    SerialPortControl port;
    try {
        port.setSettings(text);
        check(port.lineSettings() == text, "accepted settings kept as given");
    } catch (const Failure &) {
        check(port.lineSettings() == u"9600,n,8,1", "refused settings leave the old ones");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromLatin1(bytes);
    checkCaretEscapes(bytes);
    checkAddress(text);
    checkLineSettings(text);
    return 0;
}
