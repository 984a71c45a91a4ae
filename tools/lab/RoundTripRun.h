#pragma once

#include "Latencies.h"
#include "LoadRun.h"
#include "StreamCheck.h"

// Round trips through an echoing Server Module: the Switcher sends one message, waits
// for its exact echo, then sends the next, timing each.
class RoundTripRun : public LoadRun
{
    Q_OBJECT

public:
    explicit RoundTripRun(Lab &lab);

protected:
    void begin() override;
    void report(const QString &status) override;
    void onServerBytes(const QByteArray &bytes) override;
    void onSwitcherBytes(const QByteArray &bytes) override;

private:
    void sendNext();

    QByteArray m_messages;
    StreamCheck m_check;
    Latencies m_latencies;
    qsizetype m_size;
    qsizetype m_done = 0;
    qint64 m_sentNanos = 0;
};
