#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Tells, in what the Server Module receives, the Switcher's commands apart from anything
// else on the line (the bridge's keep-alive text). Commands the bridge lost are skipped.
class CommandMatcher
{
public:
    struct Piece {
        bool isCommand;
        QByteArray bytes;
    };

    // A command the Switcher has just sent, so the server may see it soon.
    void expect(const QByteArray &command);
    QList<Piece> feed(QByteArrayView bytes);
    // Bytes held back because they could be the start of a command.
    bool holding() const { return !m_buffer.isEmpty(); }
    // Gives up waiting for the rest of a command: held bytes are not one.
    QList<Piece> flush();

private:
    struct Found {
        qsizetype at = -1;
        qsizetype index = -1;
    };
    Found earliestCommand() const;
    qsizetype possibleCommandStart() const;

    QList<QByteArray> m_pending;
    QByteArray m_buffer;
};
