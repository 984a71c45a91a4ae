#pragma once

#include "bridge/MessageRequest.h"

#include <QMessageBox>
#include <functional>
#include <memory>

// Every message box of the desktop program: modal, one OK button, the bridge's words.
// Without a display nobody could dismiss one, so there none is shown: the bridge's line on
// standard error says it instead.
namespace MessageBox
{

void show(const MessageRequest &request);

// The box as it is shown, for a look without showing it.
std::unique_ptr<QMessageBox> make(const MessageRequest &request);

// While an observer is set, boxes are handed to it instead of being shown (tests).
void setObserver(std::function<void(const MessageRequest &)> observer);

} // namespace MessageBox
