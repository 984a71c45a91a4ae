#pragma once

#include <QFile>
#include <QList>

// The local ports of the connection attempts under way (handshake sent, no answer yet)
// towards a port on this host, from the kernel's table of IPv4 TCP sockets. Each attempt
// gets a local port of its own, so the port tells one attempt from the next.
inline QList<quint16> attemptPorts(quint16 serverPort)
{
    constexpr int SynSent = 0x02;
    QList<quint16> ports;
    QFile table(QStringLiteral("/proc/self/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return ports;
    table.readLine();
    while (!table.atEnd()) {
        // "sl local_address rem_address st ...", addresses as hex "ADDR:PORT".
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() < 4 || fields[3].toInt(nullptr, 16) != SynSent ||
            fields[2].split(':').value(1).toUInt(nullptr, 16) != serverPort)
            continue;
        ports.append(quint16(fields[1].split(':').value(1).toUInt(nullptr, 16)));
    }
    return ports;
}
