/*
 * Sets up the two ends a bridge is tested between, and gives the runs their write and clock
 * helpers. setUp must come first: it binds a loopback listener, opens a raw pseudo-terminal and
 * optionally links it, printing the lines a driving script waits for. connectAndProbe then accepts
 * the bridge's single connection and pushes probe lines both ways before any measured traffic.
 * holders scans /proc for other processes that have the slave open, which helps when no connection
 * came.
 */
#include "PlainEnds.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace
{

// Gap between probe resends, and also the longest single poll wait while probing, so a lost line
// is sent again within about a tenth of a second.
constexpr int ProbeRepeatMs = 100;

// True when any descriptor of process pid links to path. Entries that cannot be read as links,
// such as . and .., give a negative length and are skipped. A process that is gone or unreadable
// yields false.
bool holds(const std::string &pid, const std::string &path)
{
    const std::string fdDir = "/proc/" + pid + "/fd";
    DIR *fds = opendir(fdDir.c_str());
    if (!fds)
        return false;
    bool found = false;
    char target[4096];
    while (const dirent *entry = readdir(fds)) {
        const std::string link = fdDir + "/" + entry->d_name;
        // readlink does not end the text with a null, so its length n goes to compare. The match
        // covers the whole string, so /dev/pts/1 does not match /dev/pts/12.
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && path.compare(0, std::string::npos, target, std::size_t(n)) == 0) {
            found = true;
            break;
        }
    }
    closedir(fds);
    return found;
}

} // namespace

long long nowMs()
{
    using namespace std::chrono;
    // steady_clock does not follow wall-clock changes, so deadlines built from it only move
    // forward.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        // A write interrupted by a signal is retried. Zero or any other error ends with false and
        // leaves the rest unwritten.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool writeInBlocks(int fd, const char *data, std::size_t size)
{
    constexpr std::size_t Block = 1 << 20;
    // The flag stays set, so a later writeAll on this descriptor returns false on EAGAIN instead
    // of waiting.
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0)
        return false;
    while (size > 0) {
        // For example, 3,000,000 bytes go out as writes of at most 1,048,576 bytes. A short write
        // only advances data, and the next write asks for the rest.
        const ssize_t n = write(fd, data, std::min(size, Block));
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd room{fd, POLLOUT, 0};
            // A timeout of -1 waits without limit for room; after an interrupted poll the write is
            // simply tried again.
            if (poll(&room, 1, -1) < 0 && errno != EINTR)
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

PlainEnds::~PlainEnds()
{
    for (int fd : {m_peer, m_listener, m_master, m_slave})
        if (fd >= 0)
            close(fd);
}

bool PlainEnds::setUp()
{
    if (!listen()) {
        std::printf("ERROR cannot listen on 127.0.0.1:%d\n", m_options.port);
        return false;
    }
    if (!openTerminal()) {
        std::printf("ERROR cannot open a pseudo-terminal\n");
        return false;
    }
    if (!m_options.dir.empty()) {
        const std::string link = m_options.dir + "/com" + std::to_string(m_options.com);
        // Removing any old link lets symlink succeed on a rerun. With dir /tmp/t and com 3, the
        // link is /tmp/t/com3.
        unlink(link.c_str());
        if (symlink(m_slavePath.c_str(), link.c_str()) != 0) {
            std::printf("ERROR cannot link %s\n", link.c_str());
            return false;
        }
        std::printf("LINK %s\n", link.c_str());
    }
    std::printf("PTY %s\n", m_slavePath.c_str());
    // The flush makes LISTEN, LINK and PTY visible together to a reader on a pipe, where stdout
    // would otherwise stay buffered.
    std::fflush(stdout);
    return true;
}

bool PlainEnds::listen()
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(m_options.port));
    // Port 0 lets the system pick a free port. getsockname then reads back the real one, so the
    // LISTEN line shows it.
    socklen_t length = sizeof address;
    if (m_listener < 0 || bind(m_listener, (sockaddr *)&address, sizeof address) != 0 ||
        ::listen(m_listener, 1) != 0 || getsockname(m_listener, (sockaddr *)&address, &length))
        return false;
    std::printf("LISTEN 127.0.0.1:%d\n", ntohs(address.sin_port));
    return true;
}

// Terminals to avoid stay open until the end, so the system hands out others. The slave
// stays open here too, so the master never reads EIO while the bridge does not hold it.
bool PlainEnds::openTerminal()
{
    // Gives up after 64 names that are all on the avoid list, or at the first openpty failure.
    for (int tries = 0; tries < 64; ++tries) {
        char name[256] = {};
        int master = -1;
        int slave = -1;
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return false;
        if (std::find(m_options.avoid.begin(), m_options.avoid.end(), name) !=
            m_options.avoid.end())
            continue;
        termios tio{};
        tcgetattr(slave, &tio);
        // Raw mode turns off echo, line editing and newline translation, so bytes cross the
        // terminal unchanged, as they would on a serial line.
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
        m_master = master;
        m_slave = slave;
        m_slavePath = name;
        return true;
    }
    return false;
}

bool PlainEnds::connectAndProbe(int timeoutMs)
{
    pollfd listening{m_listener, POLLIN, 0};
    // poll gives 0 when the time runs out, and the caller reports that as a timeout.
    if (poll(&listening, 1, timeoutMs) != 1)
        return false;
    m_peer = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (m_peer < 0)
        return false;
    // Echoes and answers go out at once, so round trips measure the bridge, not Nagle.
    const int on = 1;
    setsockopt(m_peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::printf("CONNECTED\n");
    std::fflush(stdout);
    // Terminal to socket first, then socket to terminal. Each direction gets a full timeoutMs of
    // its own, so the whole call can take up to three timeouts.
    return probe(m_master, m_peer, timeoutMs) && probe(m_peer, m_master, timeoutMs);
}

// Sends a numbered line from one end every tenth of a second until the last one sent
// arrives whole at the other: the bridge drops serial input until it has seen its socket
// connect, after the listener already has.
bool PlainEnds::probe(int from, int to, int timeoutMs)
{
    const long long deadline = nowMs() + timeoutMs;
    std::string arrived;
    std::string line;
    // Zero makes the first pass send at once.
    long long nextSend = 0;
    for (int sent = 0; nowMs() < deadline;) {
        if (nowMs() >= nextSend) {
            // The count only grows. After three sends, the awaited text is probe 3; a late probe 2
            // leaves arrived ending in something else, so the wait goes on.
            line = "velk-plain probe " + std::to_string(++sent) + "\r\n";
            if (!writeAll(from, line.data(), line.size()))
                return false;
            nextSend = nowMs() + ProbeRepeatMs;
        }
        pollfd incoming{to, POLLIN, 0};
        if (poll(&incoming, 1, ProbeRepeatMs) != 1)
            continue;
        char buffer[4096];
        const ssize_t n = read(to, buffer, sizeof buffer);
        // End of file or a read error fails the probe at once rather than waiting out the
        // deadline.
        if (n <= 0)
            return false;
        arrived.append(buffer, std::size_t(n));
        if (arrived.size() >= line.size() &&
            arrived.compare(arrived.size() - line.size(), line.size(), line) == 0)
            return true;
    }
    return false;
}

std::vector<int> PlainEnds::holders() const
{
    std::vector<int> pids;
    DIR *proc = opendir("/proc");
    if (!proc)
        return pids;
    const std::string self = std::to_string(getpid());
    while (const dirent *entry = readdir(proc)) {
        const std::string pid = entry->d_name;
        // Only all-digit names in /proc are processes. This process is left out because it holds
        // the slave itself.
        if (pid != self && std::all_of(pid.begin(), pid.end(), ::isdigit) &&
            holds(pid, m_slavePath))
            pids.push_back(std::stoi(pid));
    }
    closedir(proc);
    return pids;
}
