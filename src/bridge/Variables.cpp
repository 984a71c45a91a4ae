/*
 * Keeps the one shared settings record, resets its stored fields from a freshly built record, and
 * ends folder paths with exactly one separator.
 */
#include "Variables.h"

namespace Variables
{

SettingsRecord Settings;

void applyDefaults()
{
    // Built fresh, it carries the member defaults declared in the header.
    const SettingsRecord defaults;
    Settings.IPPort = defaults.IPPort;
    Settings.IPAddress = defaults.IPAddress;
    Settings.CommPort = defaults.CommPort;
    Settings.BaudRate = defaults.BaudRate;
    Settings.AutoConnect = defaults.AutoConnect;
    Settings.SendOnConnect = defaults.SendOnConnect;
    Settings.SendString = defaults.SendString;
}

QString resolveAppPath(const QString &directory)
{
    if (directory.endsWith(QLatin1Char('/')))
        return directory;
    return directory + QLatin1Char('/');
}

} // namespace Variables
