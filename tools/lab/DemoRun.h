#pragma once

#include "CommandMatcher.h"

#include <QObject>
#include <QTimer>

class Lab;

// A conversation to watch: the Switcher sends a command every two seconds, the Server
// Module acknowledges each, and both print what they see until the process is stopped.
class DemoRun : public QObject
{
    Q_OBJECT

public:
    explicit DemoRun(Lab &lab);

private:
    void sendCommand();
    void onServerBytes(const QByteArray &bytes);
    void onSwitcherBytes();
    void show(const QList<CommandMatcher::Piece> &pieces);

    Lab &m_lab;
    CommandMatcher m_matcher;
    QTimer m_ticker;
    QTimer m_holdLimit;
    int m_sent = 0;
};
