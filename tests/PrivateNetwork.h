#pragma once

#include <QTest>

// True when the test runs in a network namespace of its own (see run-in-netns).
inline bool inPrivateNetwork()
{
    return qEnvironmentVariable("VELK_NETNS") == u"1";
}

// Cases that need a fixed port or firewall rules run only in their own namespace.
#define REQUIRE_PRIVATE_NETWORK()                                                                  \
    do {                                                                                           \
        if (!inPrivateNetwork())                                                                   \
            QSKIP("needs a network namespace of its own (unshare -n), not allowed here");          \
    } while (false)
