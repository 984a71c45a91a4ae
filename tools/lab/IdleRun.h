#pragma once

#include "LoadRun.h"

// Keeps the bridge connected with nothing to carry, so its idle cost can be measured from
// outside; counts whatever it sends anyway (a keep-alive) on either side.
class IdleRun : public LoadRun
{
    Q_OBJECT

public:
    explicit IdleRun(Lab &lab);

protected:
    void begin() override;
    void report(const QString &status) override;
    void onServerBytes(const QByteArray &bytes) override { m_tcpBytes += bytes.size(); }
    void onSwitcherBytes(const QByteArray &bytes) override { m_serialBytes += bytes.size(); }

private:
    qint64 m_serialBytes = 0;
    qint64 m_tcpBytes = 0;
};
