#pragma once

#include <QString>
#include <QStringList>

// What one run of velk-lab does, from its command line.
struct LabOptions {
    QString mode;
    QString dir;         // program folder that gets the comN link; empty: no link
    int com = 1;         // N in comN
    quint16 port = 1260; // 0: the system chooses, and the LISTEN line tells which
    qint64 bytes = 0;    // load size; 0 means the mode's default
    qint64 rate = 1000000;
    int count = 2000;
    int size = 32;
    int seconds = 10;
    quint32 seed = 0; // soak traffic and drops; 0: a new one each run
    int timeout = 60;
    QStringList avoid; // terminals not to use: another program on the machine opens them
};

// Parses the arguments, or prints the usage and ends the process when they are wrong.
LabOptions readLabOptions(const QStringList &arguments);
