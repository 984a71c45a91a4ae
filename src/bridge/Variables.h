#pragma once

#include <QString>
#include <cstdint>

// Flags keep the convention of the stored settings: true is -1, false is 0, and only -1
// counts as true.
using Flag = std::int16_t;
constexpr Flag FlagTrue = -1;
constexpr Flag FlagFalse = 0;

constexpr bool isTrue(Flag f)
{
    return f == FlagTrue;
}
constexpr Flag toFlag(bool b)
{
    return b ? FlagTrue : FlagFalse;
}

namespace Variables
{

struct SettingsRecord {
    QString AppPath;
    std::int32_t IPPort = 1260;
    QString IPAddress = QStringLiteral("127.0.0.1");
    std::int16_t CommPort = 1;
    QString BaudRate = QStringLiteral("9600");
    Flag AutoConnect = FlagFalse;
    Flag SendOnConnect = FlagFalse;
    QString SendString;
    std::int16_t PollCountdown = 0;
    Flag Connected = FlagFalse;
};

// The one process-wide instance, read and written directly by every module.
extern SettingsRecord Settings;

// Sets the stored settings (not AppPath, PollCountdown or Connected) to their defaults.
void applyDefaults();

// The program's folder with exactly one trailing separator.
QString resolveAppPath(const QString &directory);

} // namespace Variables
