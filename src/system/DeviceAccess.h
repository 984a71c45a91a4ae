#pragma once

#include <QString>

// Why a serial device could not be opened, in words an operator can act on: the device and
// the system's reason, and for a device this user may not use, how to be allowed.
namespace DeviceAccess
{

QString explainOpenFailure(const QString &device, const QString &reason);

} // namespace DeviceAccess
