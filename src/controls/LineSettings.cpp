/*
 * Turns four comma-separated fields into serial line settings, raising Failure number 380 with the
 * whole text on any bad field.
 */
#include "Failure.h"
#include "SerialPortControl.h"

#include <QStringList>

namespace
{

Failure malformed(const QString &text)
{
    return Failure(380, QStringLiteral("Invalid line settings \"%1\"").arg(text));
}

QSerialPort::Parity parseParity(const QString &field, const QString &text)
{
    // Parity letters match in either case, so "E" and "e" both give even parity.
    const QString p = field.toLower();
    if (p == u"n")
        return QSerialPort::NoParity;
    if (p == u"e")
        return QSerialPort::EvenParity;
    if (p == u"o")
        return QSerialPort::OddParity;
    if (p == u"m")
        return QSerialPort::MarkParity;
    if (p == u"s")
        return QSerialPort::SpaceParity;
    throw malformed(text);
}

QSerialPort::StopBits parseStopBits(const QString &field, const QString &text)
{
    // Stop bits must match exactly, so "1.0" or " 1" is refused.
    if (field == u"1")
        return QSerialPort::OneStop;
    if (field == u"1.5")
        return QSerialPort::OneAndHalfStop;
    if (field == u"2")
        return QSerialPort::TwoStop;
    throw malformed(text);
}

} // namespace

// "speed,parity,data bits,stop bits", for example "9600,n,8,1".
SerialPortControl::LineSettings SerialPortControl::parseLineSettings(const QString &text)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4)
        throw malformed(text);

    LineSettings settings;
    bool ok = false;
    // toInt refuses any non-digit text, and the check below also refuses zero or a negative speed,
    // so "0,n,8,1" fails here.
    settings.baudRate = fields[0].toInt(&ok);
    if (!ok || settings.baudRate <= 0)
        throw malformed(text);
    settings.parity = parseParity(fields[1], text);
    const int dataBits = fields[2].toInt(&ok);
    // Only 5 to 8 pass, so the cast below lands on one of QSerialPort's Data5 to Data8 values.
    if (!ok || dataBits < 5 || dataBits > 8)
        throw malformed(text);
    settings.dataBits = QSerialPort::DataBits(dataBits);
    settings.stopBits = parseStopBits(fields[3], text);
    return settings;
}
