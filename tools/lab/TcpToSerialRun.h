#pragma once

#include "LoadRun.h"
#include "StreamCheck.h"

#include <QTimer>

// Paced load from the Server Module: pseudo-random bytes at a steady rate; the Switcher
// checks what arrives, and the run ends when all of it has, or when the line stays quiet.
class TcpToSerialRun : public LoadRun
{
    Q_OBJECT

public:
    explicit TcpToSerialRun(Lab &lab);

protected:
    void begin() override;
    void report(const QString &status) override;
    void onServerBytes(const QByteArray &) override {}
    void onSwitcherBytes(const QByteArray &bytes) override;

private:
    void sendDue();

    QByteArray m_load;
    StreamCheck m_check;
    QTimer m_pacer;
    QTimer m_quiet;
    qint64 m_sent = 0;
    qint64 m_lastNanos = -1;
};
