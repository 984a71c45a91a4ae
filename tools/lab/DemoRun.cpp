/*
 * Runs the watchable conversation. A repeating two-second ticker numbers each command, registers
 * it with the matcher and sends it from the Switcher. Bytes reaching the server pass through the
 * matcher: each recognised command is printed and answered with "ACK " followed by the command,
 * and other bytes are printed as keep-alive. Bytes the matcher still holds after 500 ms are
 * flushed as non-commands, and the Switcher's replies are printed as they arrive.
 */
#include "DemoRun.h"

#include "Console.h"
#include "Lab.h"
#include "Visible.h"

#include <chrono>

using namespace std::chrono_literals;

namespace
{

// A few shapes of command, one with framing control bytes, so the display shows escapes.
QByteArray demoCommand(int n)
{
    const QByteArray number = QByteArray::number(n);
    // The shape cycles from n = 1 as PING; n = 7 gives case 2, "ROUTE IN 7 OUT 8".
    switch ((n - 1) % 4) {
    case 0:
        return "PING " + number + "\r\n";
    case 1:
        return "STATUS " + number + "?\r\n";
    case 2:
        return "ROUTE IN " + number + " OUT " + QByteArray::number(n % 16 + 1) + "\r\n";
    default:
        return "\x02LEVEL " + number + "\x03\r\n";
    }
}

} // namespace

DemoRun::DemoRun(Lab &lab) : QObject(&lab), m_lab(lab)
{
    m_holdLimit.setSingleShot(true);
    connect(&m_ticker, &QTimer::timeout, this, &DemoRun::sendCommand);
    // When the hold limit runs out, the held bytes are shown as not a command.
    connect(&m_holdLimit, &QTimer::timeout, this, [this] { show(m_matcher.flush()); });
    connect(&lab.server(), &ServerModule::received, this, &DemoRun::onServerBytes);
    connect(&lab.switcher(), &PseudoTerminal::readyRead, this, &DemoRun::onSwitcherBytes);
    // Not single-shot, so it repeats; the first command goes out two seconds after construction.
    m_ticker.start(2s);
}

void DemoRun::sendCommand()
{
    const QByteArray command = demoCommand(++m_sent);
    // Registered before sending, so the matcher already knows the command when its bytes come in.
    m_matcher.expect(command);
    m_lab.switcher().send(command);
    m_lab.checkHolders();
    Console::timed(QStringLiteral("switcher sends     ") + visible(command));
}

void DemoRun::onServerBytes(const QByteArray &bytes)
{
    show(m_matcher.feed(bytes));
    // The rest of a command normally follows at once; held bytes that wait longer are not one.
    if (m_matcher.holding())
        m_holdLimit.start(500ms);
}

void DemoRun::onSwitcherBytes()
{
    Console::timed(QStringLiteral("switcher receives  ") +
                   visible(m_lab.switcher().takeReceived()));
}

void DemoRun::show(const QList<CommandMatcher::Piece> &pieces)
{
    for (const CommandMatcher::Piece &piece : pieces) {
        if (!piece.isCommand) {
            Console::timed(QStringLiteral("server receives    ") + visible(piece.bytes) +
                           QStringLiteral("  (not a Switcher command: keep-alive)"));
            continue;
        }
        Console::timed(QStringLiteral("server receives    ") + visible(piece.bytes));
        // The answer repeats the command whole, its own CR LF included.
        const QByteArray answer = "ACK " + piece.bytes;
        m_lab.server().send(answer);
        Console::timed(QStringLiteral("server answers     ") + visible(answer));
    }
}
