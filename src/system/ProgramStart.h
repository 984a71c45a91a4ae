#pragma once

#include "CommandLine.h"

// What both programs do first, before any application object exists.
namespace ProgramStart
{

// Makes the standard streams safe to write, reads the command line and catches the stop
// signals. When the options carry an exit status, the program ends with it at once.
CommandLine::Options begin(int &argc, char **argv);

// The folder the bridge keeps its files in: the one named, else the program's own. Needs
// the application object.
QString folder(const CommandLine::Options &options);

} // namespace ProgramStart
