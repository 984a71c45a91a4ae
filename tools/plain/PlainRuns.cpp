#include "PlainRuns.h"

#include "Pattern.h"
#include "PeerWatch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

constexpr std::size_t ReadSize = 65536;
constexpr auto PaceStep = std::chrono::milliseconds(5);
constexpr int QuietEndMs = 2000;

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Bytes received so far against the bytes sent: how many, and whether they match so far.
struct Check {
    const std::string &expected;
    std::size_t received = 0;
    bool exact = true;

    void feed(const char *bytes, std::size_t n)
    {
        if (received + n > expected.size() ||
            std::memcmp(expected.data() + received, bytes, n) != 0)
            exact = false;
        received += n;
    }
    bool complete() const { return exact && received == expected.size(); }
    const char *status() const { return complete() ? "pass" : "fail"; }
};

// Blocks on one descriptor until it has bytes or the time is up; 0 at the time limit.
ssize_t readWithin(int fd, char *buffer, std::size_t size, int timeoutMs)
{
    pollfd incoming{fd, POLLIN, 0};
    if (poll(&incoming, 1, std::max(timeoutMs, 0)) != 1)
        return 0;
    const ssize_t n = read(fd, buffer, size);
    return n < 0 ? 0 : n;
}

int msUntil(long long deadline)
{
    return int(std::max(0LL, deadline - nowMs()));
}

bool writeLoad(int fd, const char *data, std::size_t size, const PlainOptions &options)
{
    return options.blockWriter ? writeInBlocks(fd, data, size) : writeAll(fd, data, size);
}

const char *writerName(const PlainOptions &options)
{
    return options.blockWriter ? "blocks" : "blocking";
}

} // namespace

// One thread writes the whole load into the terminal, each write blocking until the
// terminal has taken it; this one reads the server side.
bool runSerialToTcp(PlainEnds &ends, const PlainOptions &options)
{
    const std::string load = pattern(std::size_t(options.bytes));
    const long long deadline = nowMs() + options.timeout * 1000LL;
    const PeerWatch peer(ends);
    std::thread writer([&] { writeLoad(ends.terminal(), load.data(), load.size(), options); });
    Check check{load};
    std::vector<char> buffer(ReadSize);
    Clock::time_point first;
    Clock::time_point last;
    long long reads = 0;
    while (check.exact && check.received < load.size()) {
        const ssize_t n =
            readWithin(ends.server(), buffer.data(), buffer.size(), msUntil(deadline));
        if (n <= 0)
            break;
        last = Clock::now();
        if (check.received == 0)
            first = last;
        check.feed(buffer.data(), std::size_t(n));
        ++reads;
    }
    const double seconds = secondsBetween(first, last);
    std::printf("RESULT mode=serial-to-tcp status=%s %s probed=yes writer=%s bytes=%zu "
                "received=%zu reads=%lld seconds=%.4f mbps=%.4f\n",
                check.status(), peer.fields().c_str(), writerName(options), load.size(),
                check.received, reads, seconds,
                seconds > 0 ? double(check.received) / seconds / 1e6 : 0.0);
    std::fflush(stdout);
    if (!check.complete())
        _exit(1); // the writer may be blocked for good
    writer.join();
    return true;
}

// One thread sends the load from the server, at once or in paced steps; this one reads the
// terminal, after a pause when one is asked for, until everything came or nothing more
// comes for two seconds.
bool runTcpToSerial(PlainEnds &ends, const PlainOptions &options)
{
    const std::string load = pattern(std::size_t(options.bytes));
    const PeerWatch peer(ends);
    const Clock::time_point begin = Clock::now();
    std::thread sender([&] {
        std::size_t sent = 0;
        while (sent < load.size()) {
            std::size_t due = load.size();
            if (options.rate > 0)
                due = std::min(
                    due, std::size_t(double(options.rate) * secondsBetween(begin, Clock::now())));
            if (due > sent && !writeLoad(ends.server(), load.data() + sent, due - sent, options))
                return;
            sent = std::max(sent, due);
            std::this_thread::sleep_for(PaceStep);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(options.pauseMs));
    const long long deadline = nowMs() + options.timeout * 1000LL;
    Check check{load};
    std::vector<char> buffer(ReadSize);
    Clock::time_point last = begin;
    while (check.exact && check.received < load.size()) {
        const int wait = std::min(QuietEndMs, msUntil(deadline));
        const ssize_t n = readWithin(ends.terminal(), buffer.data(), buffer.size(), wait);
        if (n <= 0)
            break;
        last = Clock::now();
        check.feed(buffer.data(), std::size_t(n));
    }
    const double seconds = secondsBetween(begin, last);
    std::printf("RESULT mode=tcp-to-serial status=%s %s probed=yes writer=%s rate=%lld "
                "pause_ms=%d bytes=%zu received=%zu delivered=%.4f prefix=%s seconds=%.4f "
                "mbps=%.4f\n",
                check.status(), peer.fields().c_str(), writerName(options), options.rate,
                options.pauseMs, load.size(), check.received,
                double(check.received) / double(load.size()), check.exact ? "yes" : "no", seconds,
                seconds > 0 ? double(check.received) / seconds / 1e6 : 0.0);
    std::fflush(stdout);
    _exit(check.complete() ? 0 : 1); // the sender may be blocked on a full socket for good
}

// Writes a message into the terminal, in two halves with a pause between them when asked:
// a serial line often hands a message over in pieces.
bool sendMessage(int terminal, const char *message, std::size_t size, int splitUs)
{
    if (splitUs <= 0 || size < 2)
        return writeAll(terminal, message, size);
    const std::size_t half = size / 2;
    if (!writeAll(terminal, message, half))
        return false;
    std::this_thread::sleep_for(std::chrono::microseconds(splitUs));
    return writeAll(terminal, message + half, size - half);
}

// The server answers each whole message at once with the same bytes, as a request and
// response server would: a piece of a message gets no answer until the rest has come.
bool echoWholeMessages(int server, std::string &pending, std::size_t size)
{
    char buffer[ReadSize];
    const ssize_t n = read(server, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    pending.append(buffer, std::size_t(n));
    const std::size_t whole = pending.size() - pending.size() % size;
    if (whole == 0)
        return true;
    const bool written = writeAll(server, pending.data(), whole);
    pending.erase(0, whole);
    return written;
}

// Each message goes into the terminal when the echo of the one before has come back whole.
// One thread waits on both ends.
bool runRoundTrip(PlainEnds &ends, const PlainOptions &options)
{
    const std::size_t size = std::size_t(options.size);
    const std::string messages = pattern(size * std::size_t(options.count));
    const long long deadline = nowMs() + options.timeout * 1000LL;
    const PeerWatch peer(ends);
    Check check{messages};
    std::vector<double> micros;
    std::string pending;
    char buffer[ReadSize];
    for (std::size_t done = 0; check.exact && done < messages.size(); done += size) {
        const Clock::time_point sent = Clock::now();
        if (!sendMessage(ends.terminal(), messages.data() + done, size, options.splitUs))
            break;
        while (check.exact && check.received < done + size && nowMs() < deadline) {
            pollfd ready[2] = {{ends.server(), POLLIN, 0}, {ends.terminal(), POLLIN, 0}};
            if (poll(ready, 2, msUntil(deadline)) <= 0)
                break;
            if (ready[0].revents && !echoWholeMessages(ends.server(), pending, size))
                break;
            if (ready[1].revents) {
                const ssize_t n = read(ends.terminal(), buffer, sizeof buffer);
                if (n <= 0)
                    break;
                check.feed(buffer, std::size_t(n));
            }
        }
        if (check.received != done + size)
            break;
        micros.push_back(secondsBetween(sent, Clock::now()) * 1e6);
    }
    std::sort(micros.begin(), micros.end());
    const auto percentile = [&](double p) {
        return micros.empty() ? 0.0 : micros[std::size_t(p / 100 * double(micros.size() - 1))];
    };
    std::printf("RESULT mode=round-trip status=%s %s probed=yes count=%d done=%zu size=%zu "
                "split_us=%d p50_us=%.1f p99_us=%.1f max_us=%.1f\n",
                check.status(), peer.fields().c_str(), options.count, micros.size(), size,
                options.splitUs, percentile(50), percentile(99), percentile(100));
    std::fflush(stdout);
    // The bridge stays connected, so its memory can be read after the traffic.
    std::this_thread::sleep_for(std::chrono::milliseconds(options.lingerMs));
    return check.complete();
}
