/*
 * Expands caret escapes in one pass, holding a caret back until the next byte decides the result.
 * For example, '^' then 'M' (77) gives byte 77 - 64 = 13, while 'a' (97) lies outside 64..95, so
 * "^a" stays as typed.
 */
#include "CaretEscapes.h"

QByteArray expandCaretEscapes(const QByteArray &text)
{
    QByteArray expanded;
    expanded.reserve(text.size());
    bool caretPending = false;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (!caretPending) {
            if (c == '^')
                caretPending = true;
            else
                expanded.append(c);
            continue;
        }
        if (code >= 64 && code <= 95) {
            expanded.append(char(code - 64));
        } else {
            expanded.append('^');
            expanded.append(c);
        }
        caretPending = false;
    }
    return expanded;
}
