#pragma once

#include <QString>

// Reads four dot-separated numbers from `text`, each clamped to 0..255, and stores them in
// `address` without leading zeros. Returns false, leaving `address` as it was, when the text
// has fewer than three dots or nothing after the third. Throws Failure when a part's number
// does not fit in 32 bits.
bool NormalizeIPAddress(const QString &text, QString &address);
