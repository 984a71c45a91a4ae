#pragma once

#include "PermissionHint.h"

#include <QString>

#include <optional>

// Why a serial device could not be opened, in words an operator can act on: the device and
// the system's reason, and for a device this user may not use, who may, who is asking and
// the one way to be allowed.
namespace DeviceAccess
{

QString explainOpenFailure(const QString &device, const QString &reason,
                           Program program = Program::Desktop);

// The user the program runs as, with the groups it has now (a group joined since logging in
// is not among them).
Runner currentRunner();

// The owner, group and mode of what `device` names, through links; nothing when it is missing.
std::optional<DeviceFacts> deviceFacts(const QString &device);

} // namespace DeviceAccess
