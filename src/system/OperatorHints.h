#pragma once

#include <QString>

// Without a display there is no setup screen to go to, so a box that sends the operator there
// is followed by what to change instead, in the program's own folder.
namespace OperatorHints
{

// The words to add after `boxText` (the serial port box or the server box of start-up), or
// nothing for any other box. `folder` ends with "/"; `commPort` is the serial port number.
QString withoutSetupScreen(const QString &boxText, const QString &folder, int commPort);

} // namespace OperatorHints
