#pragma once

#include <QString>

// What the operator left in the setup dialog when pressing Ok, as it stands: the bridge
// checks and applies it. A port or speed of which nothing is selected is 0 or empty.
struct SetupEntry {
    bool autoReconnect = false;
    bool sendOnConnect = false;
    QString sendString;
    QString ipPort;
    QString ipAddress;
    int commPort = 0;
    QString baudRate;
};
