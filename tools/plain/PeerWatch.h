#pragma once

#include "PlainEnds.h"

#include <string>
#include <vector>

// What the bridge cost over a run, from /proc: the bridge being the one process besides
// this one that holds the terminal. Counted from construction to fields().
class PeerWatch
{
public:
    explicit PeerWatch(const PlainEnds &ends);

    // "holders=N peer_cpu_s=S peer_user_s=U peer_sys_s=K peer_reads=R peer_writes=W
    // peer_wakeups=U": CPU time (with its user and kernel parts), read and write system calls, and
    // voluntary context switches (every time it slept waiting for something), summed over its
    // threads; -1 each when the bridge could not be told apart.
    std::string fields() const;

private:
    struct Counters {
        double userSeconds = 0;
        double systemSeconds = 0;
        long long reads = 0;
        long long writes = 0;
        long long wakeups = 0;
    };
    static Counters read(int pid);

    const PlainEnds &m_ends;
    std::vector<int> m_pids;
    Counters m_atStart;
};
