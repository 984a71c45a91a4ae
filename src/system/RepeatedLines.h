#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <vector>

// Without a display the same few lines can come every poll tick for as long as a server refuses
// or a device is missing; written each time they would bury everything else in the journal.
// A line that is one of the last few distinct lines written, and was seen within the repeat
// window, is held back and counted instead. The count is written as one summary line:
//
//   (N repeats of the last line)
//   (N repeats of the last K lines)
//
// ("1 repeat" for one), where N counts every line held back, whichever it was, and K says how far
// up the lines written so far (summaries aside) the oldest of them stands: with a connection that
// is made and lost every cycle, "(74 repeats of the last 2 lines)" is 37 cycles. A summary comes at
// most once a summary interval while repeats go on, before any line that is written, and at
// once on flush(): before a new state is reported, and at the end.
class RepeatedLines
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Sink = std::function<void(const QString &)>;

    static constexpr int Remembered = 4;
    static constexpr std::chrono::minutes Window{5};
    static constexpr std::chrono::minutes SummaryInterval{5};

    explicit RepeatedLines(Sink sink, Clock clock = &std::chrono::steady_clock::now);

    // A line shown `showsBeforeHeld` times within the window is held back from then on: a state
    // that changes back and forth is worth two reports before it is summed up.
    void write(const QString &line, int showsBeforeHeld = 1);
    // Writes the summary of the lines held back since the last line written, if any.
    void flush();

private:
    struct Seen {
        QString line;
        std::chrono::steady_clock::time_point lastSeen;
        int shows = 1;
    };

    bool isRepeat(const QString &line, std::chrono::steady_clock::time_point now,
                  int showsBeforeHeld) const;
    void hold(const QString &line, std::chrono::steady_clock::time_point now);
    void show(const QString &line, std::chrono::steady_clock::time_point now);
    QString summary() const;

    Sink m_sink;
    Clock m_clock;
    // The last distinct lines written, oldest first.
    std::vector<Seen> m_seen;
    // The distinct lines held back since the last summary or line written.
    QStringList m_held;
    int m_heldCount = 0;
    std::chrono::steady_clock::time_point m_lastWritten;
};
