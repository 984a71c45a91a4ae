/*
 * Turns the command line into a PlainOptions, ending the process at the first thing it cannot use.
 * Arguments are read left to right: a bare word names the mode, and every --option takes the next
 * argument as its value, checked against a fixed range. An unknown option, a missing value, a
 * second mode or no valid mode goes through refuse, which prints the reason and the usage text to
 * stderr and exits with status 2. A --bytes left unset gets a default that depends on the mode.
 */
#include "PlainOptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Printed to stdout for --help, and to stderr under each refusal.
const char Usage[] =
    "usage: velk-plain MODE [--dir D] [--com N] [--port P] [--bytes N] [--rate N]\n"
    "                  [--count N] [--size N] [--split-us N] [--pause-ms N] [--timeout S]\n"
    "                  [--writer blocking|blocks] [--linger-ms N] [--avoid PTY]...\n"
    "Plays the Switcher on a pseudo-terminal and the Server Module on 127.0.0.1 with\n"
    "blocking system calls only.\n"
    "Modes:\n"
    "  serial-to-tcp  --bytes (20000000) written into the terminal as fast as it takes them\n"
    "  tcp-to-serial  --bytes (200000) sent by the server at --rate bytes/s (0: at once);\n"
    "                 the terminal is read after --pause-ms\n"
    "  round-trip     --count (2000) messages of --size (32) bytes, each echoed by the\n"
    "                 server once whole; written in two halves --split-us apart when given;\n"
    "                 the ends stay open --linger-ms after the RESULT line\n"
    "The bulk modes write with one blocking write of the whole load (--writer blocking,\n"
    "the default) or with non-blocking writes of up to 1 MiB each, waiting in poll for\n"
    "room (--writer blocks).\n";

[[noreturn]] void refuse(const char *why)
{
    std::fprintf(stderr, "velk-plain: %s\n\n%s", why, Usage);
    std::exit(2);
}

// Parses base-10 text within low and high. Empty text is refused before end is looked at, and the
// end pointer catches trailing text: for 12x it stops at x, so the value is refused. A value too
// big for long long comes back clamped by strtoll and then fails the range check.
long long number(const char *text, long long low, long long high)
{
    char *end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < low || value > high)
        refuse("an option wants a whole number in its range");
    return value;
}

// Only these two exact words pass. True means blocks, the non-blocking writer.
bool writerIsBlocks(const char *text)
{
    if (std::strcmp(text, "blocking") != 0 && std::strcmp(text, "blocks") != 0)
        refuse("--writer is blocking or blocks");
    return !std::strcmp(text, "blocks");
}

} // namespace

PlainOptions readPlainOptions(int argc, char **argv)
{
    PlainOptions options;
    // A repeated option keeps its last value, except --avoid, which collects each one.
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // --help wins only when it comes before any refusal, since arguments are handled in order.
        if (!std::strcmp(arg, "--help")) {
            std::fputs(Usage, stdout);
            std::exit(0);
        }
        if (std::strncmp(arg, "--", 2) != 0) {
            if (!options.mode.empty())
                refuse("name one mode");
            options.mode = arg;
            continue;
        }
        if (i + 1 >= argc)
            refuse("an option lacks its value");
        // The value is taken without looking at it, so --dir --com makes --com the folder.
        const char *value = argv[++i];
        if (!std::strcmp(arg, "--dir"))
            options.dir = value;
        else if (!std::strcmp(arg, "--com"))
            options.com = int(number(value, 1, 255));
        else if (!std::strcmp(arg, "--port"))
            options.port = int(number(value, 0, 65535));
        else if (!std::strcmp(arg, "--bytes"))
            options.bytes = number(value, 1, 1000000000);
        else if (!std::strcmp(arg, "--rate"))
            options.rate = number(value, 0, 1000000000);
        else if (!std::strcmp(arg, "--count"))
            options.count = int(number(value, 1, 10000000));
        else if (!std::strcmp(arg, "--size"))
            options.size = int(number(value, 1, 65536));
        else if (!std::strcmp(arg, "--split-us"))
            options.splitUs = int(number(value, 0, 1000000));
        else if (!std::strcmp(arg, "--pause-ms"))
            options.pauseMs = int(number(value, 0, 3600000));
        else if (!std::strcmp(arg, "--timeout"))
            options.timeout = int(number(value, 1, 86400));
        else if (!std::strcmp(arg, "--linger-ms"))
            options.lingerMs = int(number(value, 0, 3600000));
        else if (!std::strcmp(arg, "--writer"))
            options.blockWriter = writerIsBlocks(value);
        else if (!std::strcmp(arg, "--avoid"))
            options.avoid.emplace_back(value);
        else
            refuse("unknown option");
    }
    // Checked after the loop so the mode may stand anywhere among the options. No mode at all also
    // lands here.
    if (options.mode != "serial-to-tcp" && options.mode != "tcp-to-serial" &&
        options.mode != "round-trip")
        refuse("name one mode");
    // Zero can only mean that --bytes was not given, since that option's range starts at 1.
    // serial-to-tcp then carries 20000000 bytes and the other modes 200000.
    if (options.bytes == 0)
        options.bytes = options.mode == "serial-to-tcp" ? 20000000 : 200000;
    return options;
}
