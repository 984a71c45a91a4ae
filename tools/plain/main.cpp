#include "PlainEnds.h"
#include "PlainOptions.h"
#include "PlainRuns.h"

#include <cstdio>

// velk-plain: a second harness beside velk-lab, with no Qt and no event loop, so the bridge
// is measured by peers that behave like simple scripts: writes that block until the
// terminal takes the bytes, reads of whatever is there.
int main(int argc, char **argv)
{
    const PlainOptions options = readPlainOptions(argc, argv);
    PlainEnds ends(options);
    if (!ends.setUp())
        return 2;
    if (!ends.connectAndProbe(options.timeout * 1000)) {
        std::printf("RESULT mode=%s status=timeout holders=%zu probed=no\n", options.mode.c_str(),
                    ends.holders().size());
        return 1;
    }
    bool passed = false;
    if (options.mode == "serial-to-tcp")
        passed = runSerialToTcp(ends, options);
    else if (options.mode == "tcp-to-serial")
        passed = runTcpToSerial(ends, options);
    else
        passed = runRoundTrip(ends, options);
    return passed ? 0 : 1;
}
