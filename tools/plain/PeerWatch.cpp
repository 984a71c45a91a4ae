/*
 * Measures one process's cost from /proc. CPU seconds come from stat, read and write system calls
 * from io, and voluntary context switches are summed over every thread in task. The constructor
 * takes a snapshot only when PlainEnds reports exactly one holder. fields then reads again and
 * prints the differences, or -1 values otherwise.
 */
#include "PeerWatch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <unistd.h>

namespace
{

// The number after "key:" in a /proc file of "key: value" lines.
long long valueOf(const std::string &path, const std::string &key)
{
    // An unreadable file or an absent key gives 0.
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return std::stoll(line.substr(key.size() + 1));
    return 0;
}

struct CpuTime {
    double user = 0;
    double system = 0;
};

// Fields 14 and 15 of /proc/PID/stat, counted after the command name, which may hold spaces.
CpuTime cpuTime(int pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    // The last ')' closes the command name even if the name itself holds one. The +2 skips ") ".
    const std::size_t afterName = line.rfind(')');
    unsigned long long user = 0;
    unsigned long long system = 0;
    if (afterName == std::string::npos ||
        std::sscanf(line.c_str() + afterName + 2,
                    "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
        return {};
    // Ticks become seconds; for example, 250 ticks at 100 per second is 2.5 s.
    const double tick = double(sysconf(_SC_CLK_TCK));
    return {double(user) / tick, double(system) / tick};
}

long long voluntarySwitches(int pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (!dir)
        return 0;
    long long sum = 0;
    while (const dirent *entry = readdir(dir))
        if (entry->d_name[0] != '.')
            sum += valueOf(tasks + "/" + entry->d_name + "/status", "voluntary_ctxt_switches");
    closedir(dir);
    return sum;
}

} // namespace

PeerWatch::PeerWatch(const PlainEnds &ends) : m_ends(ends), m_pids(ends.holders())
{
    if (m_pids.size() == 1)
        m_atStart = read(m_pids.front());
}

PeerWatch::Counters PeerWatch::read(int pid)
{
    const std::string io = "/proc/" + std::to_string(pid) + "/io";
    const CpuTime cpu = cpuTime(pid);
    return {cpu.user, cpu.system, valueOf(io, "syscr"), valueOf(io, "syscw"),
            voluntarySwitches(pid)};
}

std::string PeerWatch::fields() const
{
    // The larger of the holder counts at start and now is reported, so a holder that appeared
    // later still shows.
    const std::size_t holders = std::max(m_pids.size(), m_ends.holders().size());
    Counters used{-1, -1, -1, -1, -1};
    if (m_pids.size() == 1) {
        const Counters now = read(m_pids.front());
        used = {now.userSeconds - m_atStart.userSeconds,
                now.systemSeconds - m_atStart.systemSeconds, now.reads - m_atStart.reads,
                now.writes - m_atStart.writes, now.wakeups - m_atStart.wakeups};
    }
    // Unknown unless exactly one holder was seen at construction; the total CPU is then -1 like
    // the rest.
    const bool known = m_pids.size() == 1;
    char text[200];
    std::snprintf(text, sizeof text,
                  "holders=%zu peer_cpu_s=%.2f peer_user_s=%.2f peer_sys_s=%.2f peer_reads=%lld "
                  "peer_writes=%lld peer_wakeups=%lld",
                  holders, known ? used.userSeconds + used.systemSeconds : -1.0, used.userSeconds,
                  used.systemSeconds, used.reads, used.writes, used.wakeups);
    return text;
}
