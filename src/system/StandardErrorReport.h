#pragma once

class Bridge;

// The bridge's lines on standard error, for a terminal or the journal. Every message box is
// written as one line, with its detail, which the box itself does not show. Without a display
// nobody sees the window, so what the bridge does is written too: the set-up at start-up,
// each connection made or lost, and the serial device going away or coming back.
namespace StandardErrorReport
{

enum class Scope { Messages, Everything };

// Follows the bridge from here on; call before any view subscribes, so that a box's line is
// written before the box is shown.
void follow(Bridge &bridge, Scope scope);

} // namespace StandardErrorReport
