#pragma once

#include <QString>
#include <QStringList>

// What to do about a serial device that this user may not open, worked out from the facts
// alone so that every combination can be checked without such a device or such a user.
namespace DeviceAccess
{

// The desktop program's user can join a group; the service's groups are set in its unit.
enum class Program { Desktop, Service };

// Who the program runs as.
struct Runner {
    QString name;
    uint uid = 0;
    // Group names, the primary one first.
    QStringList groups;
};

// The device as stat() finds it, through links.
struct DeviceFacts {
    QString owner;
    QString group;
    uint mode = 0;
};

// "crw-rw----": the kind of file and its permission bits, as ls shows them.
QString modeText(uint mode);

// The words that follow "Permission denied": the device's mode, owner and group, who the
// program runs as, and the one fix that applies to them, if the mode is what refuses.
QString permissionHint(const DeviceFacts &device, const Runner &runner, Program program);

} // namespace DeviceAccess
