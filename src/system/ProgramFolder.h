#pragma once

#include <QString>

// The folder that holds velkbrix.ini, Errorlog.txt and the comN links when none is given on
// the command line: beside the program, unless an installed program may not write there.
// Then each user gets a private folder of their own, where programs keep their data.
namespace ProgramFolder
{

// The variables that name a user's data folder.
struct Environment {
    QString xdgDataHome;
    QString home;

    static Environment current();
};

struct Choice {
    // Absolute and present; empty when `failure` says why there is none.
    QString folder;
    // One line for standard error when the folder is not the program's own.
    QString note;
    QString failure;
};

// The program's own folder when this user may create files in it, else
// $XDG_DATA_HOME/velkbrix, or $HOME/.local/share/velkbrix when XDG_DATA_HOME is unset, empty
// or relative, created private (0700) when missing.
Choice choose(const QString &executableFolder, const Environment &environment);

} // namespace ProgramFolder
