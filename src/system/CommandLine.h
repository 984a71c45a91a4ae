#pragma once

#include <QString>
#include <optional>

// The program's options, read before the application object exists: --help and --version
// need no display and open no window, port, connection or file.
namespace CommandLine
{

// Exit statuses of a program that ends here; a bridge that ran ends with 0.
constexpr int FolderUnusable = 1;
constexpr int UsageError = 2;

struct Options {
    // Set when the command line is answered on its own: the program ends with this status.
    std::optional<int> exitStatus;
    // The program's folder, absolute and present; empty for the executable's own. Without
    // --folder it is the user's data folder when the executable's own cannot be written.
    QString folder;
};

// Answers --help, --version and mistakes on standard output or error, and creates the folder
// named by --folder, or the user's data folder in its place, when it is missing.
Options read(int &argc, char **argv);

} // namespace CommandLine
