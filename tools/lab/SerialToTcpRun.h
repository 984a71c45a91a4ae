#pragma once

#include "LoadRun.h"
#include "StreamCheck.h"

// Bulk load from the Switcher: pseudo-random bytes as fast as the terminal takes them;
// the Server Module checks every byte and times the stream from first to last.
class SerialToTcpRun : public LoadRun
{
    Q_OBJECT

public:
    explicit SerialToTcpRun(Lab &lab);

protected:
    void begin() override;
    void report(const QString &status) override;
    void onServerBytes(const QByteArray &bytes) override;
    void onSwitcherBytes(const QByteArray &) override {}

private:
    QByteArray m_load;
    StreamCheck m_check;
    qint64 m_firstNanos = -1;
    qint64 m_lastNanos = -1;
};
