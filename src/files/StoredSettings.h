/*
 * Keeps the settings with their defaults, and compares two sets of them field by field through one
 * tuple of references.
 */
#pragma once

#include "Flag.h"

#include <QString>
#include <cstdint>
#include <tuple>

// What velkbrix.ini keeps, with the values a missing file or key gives.
struct StoredSettings {
    std::int32_t IPPort = 1260;
    QString IPAddress = QStringLiteral("127.0.0.1");
    std::int16_t CommPort = 1;
    QString BaudRate = QStringLiteral("9600");
    Flag AutoConnect = FlagFalse;
    Flag SendOnConnect = FlagFalse;
    QString SendString;

    // Ties every member in declaration order; a member added to the struct but not here is ignored
    // by ==.
    auto fields() const
    {
        return std::tie(IPPort, IPAddress, CommPort, BaudRate, AutoConnect, SendOnConnect,
                        SendString);
    }
};

inline bool operator==(const StoredSettings &a, const StoredSettings &b)
{
    // Tuple comparison checks the seven members in turn and is true only when all of them match.
    return a.fields() == b.fields();
}
