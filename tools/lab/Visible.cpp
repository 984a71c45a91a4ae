/*
 * Renders bytes as a quoted, escaped string, one byte at a time.
 */
#include "Visible.h"

namespace
{

QString escaped(unsigned char byte)
{
    switch (byte) {
    case '\r':
        return QStringLiteral("\\r");
    case '\n':
        return QStringLiteral("\\n");
    case '\t':
        return QStringLiteral("\\t");
    case '\\':
        return QStringLiteral("\\\\");
    case '"':
        return QStringLiteral("\\\"");
    }
    // Backslash and quote are printable, so they are handled in the switch first.
    if (byte >= 0x20 && byte < 0x7f)
        return QString(QChar(byte));
    // For example, byte 0x07 becomes \x07 and 0xff becomes \xff.
    return QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
}

} // namespace

QString visible(QByteArrayView bytes)
{
    QString text = QStringLiteral("\"");
    for (const char byte : bytes)
        text += escaped(static_cast<unsigned char>(byte));
    return text + QLatin1Char('"');
}
