#pragma once

#include <QByteArray>

// Expands the caret escapes of the periodically sent text: "^" followed by a character
// from "@" to "_" stands for the control byte 0 to 31 ("^M" is CR, "^J" is LF); a caret
// before anything else stays as typed, and a caret at the very end is dropped.
QByteArray expandCaretEscapes(const QByteArray &text);
