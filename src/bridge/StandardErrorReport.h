#pragma once

#include "system/RepeatedLines.h"

#include <QObject>

class Bridge;
struct MessageRequest;

// The bridge's lines on standard error, for a terminal or the journal. Every message box is
// written as one line, with its detail, which the box itself does not show. Without a display
// nobody sees the window, so what the bridge does is written too: the set-up at start-up,
// each connection made or lost, and the serial device going away, coming back or opening
// late. There a box that sends the operator to the setup screen says what to change instead,
// and lines that come again and again are summed up.
class StandardErrorReport : public QObject
{
    Q_OBJECT

public:
    enum class Scope { Messages, Everything };

    // Follows the bridge from here on; make it before any view subscribes, so that a box's
    // line is written before the box is shown.
    StandardErrorReport(Bridge &bridge, Scope scope,
                        RepeatedLines::Clock clock = &std::chrono::steady_clock::now);
    // Whatever was held back is summed up at the end.
    ~StandardErrorReport() override;

private:
    void followEverything();
    void report(const QString &line);
    void reportState(const QString &line);
    void reportMessage(const MessageRequest &box);
    void reportStarting();
    void reportConnection(bool connected);
    void reportDevice(const QString &change);
    QString server() const;
    QString serialDevice() const;

    Bridge &m_bridge;
    Scope m_scope;
    RepeatedLines m_repeats;
};
