#pragma once

#include "ConnectionChaos.h"
#include "DropWindows.h"
#include "FrameReader.h"
#include "LoadRun.h"
#include "MessageLedger.h"
#include "TrafficSource.h"

#include <QTimer>

// Random traffic both ways at once for --seconds, while the Server Module drops the
// connection at random moments. Every message is framed and numbered, so each receiving end
// tells what came whole from what a drop allowed to be lost (sent while the connection was
// down, or within 250 ms of a close or a reconnect) and from any other loss: a message
// missing outside those windows, damaged bytes, a duplicate or a message out of order.
// Passes when there is no other loss and the bridge neither ended a connection nor opened
// an extra one by itself.
class SoakRun : public LoadRun
{
    Q_OBJECT

public:
    explicit SoakRun(Lab &lab);

protected:
    void begin() override;
    void report(const QString &status) override;
    void onServerBytes(const QByteArray &bytes) override;
    void onSwitcherBytes(const QByteArray &bytes) override;

private:
    void stopTraffic();
    void checkDrained();
    void settle();
    bool passed() const;
    qint64 otherLoss() const;
    void printProgress() const;
    void printLost(const QString &direction, const MessageLedger &ledger) const;

    quint32 m_seed;
    DropWindows m_windows;
    MessageLedger m_toServer;
    MessageLedger m_toSwitcher;
    FrameReader m_atServer;
    FrameReader m_atSwitcher;
    TrafficSource m_fromSwitcher;
    TrafficSource m_fromServer;
    ConnectionChaos m_chaos;
    QTimer m_calm;
    QTimer m_trafficEnd;
    QTimer m_drain;
    QTimer m_progress;
    qint64 m_stoppedNanos = -1;
    bool m_settled = false;
};
