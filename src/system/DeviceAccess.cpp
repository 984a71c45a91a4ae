#include "DeviceAccess.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace DeviceAccess
{

namespace
{

// Serial devices belong to the group dialout on Debian and its kin.
const QString DialoutHint = QStringLiteral("; add yourself to the dialout group with: sudo "
                                           "usermod -aG dialout $USER, then log in again");

bool deniedToThisUser(const QString &device)
{
    return ::access(QFile::encodeName(device).constData(), R_OK | W_OK) != 0 && errno == EACCES;
}

} // namespace

QString explainOpenFailure(const QString &device, const QString &reason)
{
    if (device.isEmpty())
        return reason;
    // Some reasons name the device themselves.
    QString text = reason.contains(device) ? reason : device + QStringLiteral(": ") + reason;
    if (deniedToThisUser(device))
        text += DialoutHint;
    return text;
}

} // namespace DeviceAccess
