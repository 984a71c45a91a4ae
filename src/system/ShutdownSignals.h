#pragma once

class QWidget;

// SIGTERM, SIGINT and SIGHUP, and the application's quit request (the session logging out),
// close the given window exactly as its Exit command does, so shut-down runs in full. A
// request that comes while a start-up box is open is answered there, before the event loop
// runs.
namespace ShutdownSignals
{

// Catches SIGTERM, SIGINT and SIGHUP (unless ignored) from here on. Call first thing: a
// signal that comes before the window exists is kept until closeOnTerminate.
void catchSignals();

void closeOnTerminate(QWidget *window);

} // namespace ShutdownSignals
