#pragma once

#include <functional>

class QObject;

// SIGTERM, SIGINT and SIGHUP, and the application's quit request (the session logging out),
// stop the program exactly as its Exit command does, so shut-down runs in full. A request
// that comes while a start-up box is open is answered there, before the event loop runs.
namespace ShutdownSignals
{

// Catches SIGTERM, SIGINT and SIGHUP (unless ignored) from here on. Call first thing: a
// signal that comes before the program is ready is kept until stopOnRequest.
void catchSignals();

// Runs `stop` for each request from here on, for as long as `context` lives. It may run more
// than once.
void stopOnRequest(QObject *context, const std::function<void()> &stop);

} // namespace ShutdownSignals
