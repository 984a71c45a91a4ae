#pragma once

#include <string>
#include <vector>

// What velk-plain was asked to do, from its command line.
struct PlainOptions {
    std::string mode;
    std::string dir;
    int com = 1;
    int port = 0;
    long long bytes = 0;
    long long rate = 0; // tcp-to-serial bytes/s; 0 sends everything at once
    int count = 2000;
    int size = 32;
    int splitUs = 0; // round-trip: each message written in two halves this far apart
    int pauseMs = 0; // tcp-to-serial: the terminal is not read for this long
    int timeout = 60;
    bool blockWriter = false; // bulk loads: non-blocking writes of up to 1 MiB, polled
    int lingerMs = 0;         // round-trip: the ends stay open this long after RESULT
    std::vector<std::string> avoid;
};

// Exits with a usage message on anything it does not understand.
PlainOptions readPlainOptions(int argc, char **argv);
