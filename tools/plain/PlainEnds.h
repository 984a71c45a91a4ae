#pragma once

#include "PlainOptions.h"

#include <string>
#include <vector>

// The two ends of a bridge under test: a raw pseudo-terminal linked as comN in the program
// folder, and a listener on 127.0.0.1 that takes one connection. Both are plain blocking
// descriptors.
class PlainEnds
{
public:
    explicit PlainEnds(const PlainOptions &options) : m_options(options) {}
    ~PlainEnds();
    PlainEnds(const PlainEnds &) = delete;
    PlainEnds &operator=(const PlainEnds &) = delete;

    // Listens, opens and links the terminal, and prints LISTEN, LINK and PTY lines, the
    // last one once the bridge may be started.
    bool setUp();
    // Waits for the bridge's connection, then until a probe line has crossed it both ways.
    bool connectAndProbe(int timeoutMs);

    int terminal() const { return m_master; }
    int server() const { return m_peer; }
    // Processes other than this one that hold the terminal: one, the bridge, is expected.
    std::vector<int> holders() const;

private:
    bool listen();
    bool openTerminal();
    bool probe(int from, int to, int timeoutMs);

    PlainOptions m_options;
    int m_listener = -1;
    int m_master = -1;
    int m_slave = -1;
    int m_peer = -1;
    std::string m_slavePath;
};

// Writes all of it, waiting as long as the descriptor makes it wait; false on an error.
bool writeAll(int fd, const char *data, std::size_t size);
// Writes all of it in non-blocking writes of up to 1 MiB, waiting in poll for room between
// them; false on an error. Leaves the descriptor non-blocking.
bool writeInBlocks(int fd, const char *data, std::size_t size);
// Milliseconds on a monotonic clock.
long long nowMs();
