#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// nft rules on one TCP port, for a test in a network namespace of its own: the server
// behind that port can vanish without a word, or be slow to answer a handshake. The rules
// go when the object does.
class Firewall
{
public:
    explicit Firewall(quint16 port) : m_port(port) {}
    ~Firewall();

    // The nft program, or empty when it is not installed.
    static QString program();

    // Every packet from or to the port: no FIN, no RST, no probe gets through.
    bool dropEverything();
    // Only the first packet of each handshake towards the port.
    bool dropHandshakes();
    bool allowEverything();

private:
    bool setRules(const QByteArrayList &rules);
    static bool run(const QByteArray &script);

    quint16 m_port;
    bool m_tableMade = false;
};
