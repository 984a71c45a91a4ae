#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

#include <functional>

class MessageLedger;

// One direction of soak traffic: numbered frames with random payloads of 1 to 1024 bytes,
// at random intervals of 0 to 40 ms (about 26 kB/s), each entered in the ledger with the
// time it went out.
class TrafficSource : public QObject
{
    Q_OBJECT

public:
    using Send = std::function<void(const QByteArray &)>;

    TrafficSource(MessageLedger &ledger, Send send, const QElapsedTimer &clock, quint32 seed,
                  QObject *parent = nullptr);

    void start();
    void stop() { m_next.stop(); }

private:
    void sendOne();
    QByteArray payload();

    MessageLedger &m_ledger;
    Send m_send;
    const QElapsedTimer &m_clock;
    QRandomGenerator m_random;
    QTimer m_next;
};
