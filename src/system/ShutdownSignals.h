#pragma once

class QWidget;

// SIGTERM and SIGINT close the given window from the event loop, exactly as its Exit
// command does, so shut-down runs in full.
namespace ShutdownSignals
{

void closeOnTerminate(QWidget *window);

} // namespace ShutdownSignals
