#include "PermissionHint.h"

#include <sys/stat.h>

namespace DeviceAccess
{

namespace
{

// Groups that Debian and its kin give serial ports and put users in for them; any other
// group of a device (tty, root) is not one to hand to a user.
const QStringList JoinableGroups = {QStringLiteral("dialout"), QStringLiteral("uucp")};
const QString SerialGroup = QStringLiteral("dialout");

constexpr uint ReadWrite = S_IRUSR | S_IWUSR;

QChar kindLetter(uint mode)
{
    switch (mode & S_IFMT) {
    case S_IFCHR:
        return QLatin1Char('c');
    case S_IFBLK:
        return QLatin1Char('b');
    case S_IFDIR:
        return QLatin1Char('d');
    case S_IFIFO:
        return QLatin1Char('p');
    case S_IFSOCK:
        return QLatin1Char('s');
    default:
        return QLatin1Char('-');
    }
}

QString programName(Program program)
{
    return program == Program::Service ? QStringLiteral("velkbrixd") : QStringLiteral("velkbrix");
}

QString facts(const DeviceFacts &device, const Runner &runner, Program program)
{
    return QStringLiteral(" (%1 %2:%3; %4 runs as %5, uid %6, groups %7)")
        .arg(modeText(device.mode), device.owner, device.group, programName(program), runner.name,
             QString::number(runner.uid), runner.groups.join(QLatin1Char(',')));
}

// The read and write bits of the owner, the group or the others, shifted to the owner's place.
uint rightsOf(const DeviceFacts &device, int shift)
{
    return (device.mode << shift) & ReadWrite;
}

// Who is to be put in the group: the desktop user, or the service through its unit.
QString whoJoins(const Runner &runner, Program program)
{
    return program == Program::Service ? QStringLiteral("the service") : runner.name;
}

QString howToJoin(const QString &group, const Runner &runner, Program program)
{
    if (program == Program::Service) {
        return QStringLiteral("SupplementaryGroups=%1 in the unit (systemctl edit "
                              "velkbrix@NAME)")
            .arg(group);
    }
    return QStringLiteral("sudo adduser %1 %2, then log in again").arg(runner.name, group);
}

QString asTheManualExplains(Program program)
{
    return program == Program::Service ? QStringLiteral(", as man velkbrixd explains") : QString();
}

// Why joining the device's group is not the answer, or nothing when it is.
QString modeProblem(const DeviceFacts &device, const Runner &runner)
{
    if (runner.name == device.owner) {
        return QStringLiteral("%1 owns it, but its mode does not let the owner read and write it")
            .arg(runner.name);
    }
    if (runner.groups.contains(device.group)) {
        return QStringLiteral("%1 is in the group %2 already, but its mode does not let that "
                              "group read and write it")
            .arg(runner.name, device.group);
    }
    if (!JoinableGroups.contains(device.group))
        return QStringLiteral("the group %1 is not one for users to join").arg(device.group);
    if (rightsOf(device, 3) != ReadWrite) {
        return QStringLiteral("its mode does not let the group %1 read and write it, so joining "
                              "that group would not help")
            .arg(device.group);
    }
    return {};
}

QString udevRule(const QString &problem, const DeviceFacts &device, const Runner &runner,
                 Program program)
{
    const QString group = JoinableGroups.contains(device.group) ? device.group : SerialGroup;
    QString text = QStringLiteral("; %1: a udev rule that gives the device to the group %2 with "
                                  "mode 0660 (GROUP=\"%2\", MODE=\"0660\") fixes that")
                       .arg(problem, group);
    // The owner keeps the owner's rights under the new mode; anyone else needs the group.
    if (runner.name != device.owner && !runner.groups.contains(group)) {
        text += QStringLiteral(", with %1 in that group: ").arg(whoJoins(runner, program)) +
                howToJoin(group, runner, program);
    }
    return text + asTheManualExplains(program);
}

// The mode lets this user read and write the device: something else refuses, which the
// facts cannot tell.
bool modeAllows(const DeviceFacts &device, const Runner &runner)
{
    if (runner.name == device.owner)
        return rightsOf(device, 0) == ReadWrite;
    if (runner.groups.contains(device.group))
        return rightsOf(device, 3) == ReadWrite;
    return rightsOf(device, 6) == ReadWrite;
}

QString fix(const DeviceFacts &device, const Runner &runner, Program program)
{
    if (modeAllows(device, runner))
        return {};
    const QString problem = modeProblem(device, runner);
    if (!problem.isEmpty())
        return udevRule(problem, device, runner, program);
    return QStringLiteral("; to use it, put %1 in the group %2: ")
               .arg(whoJoins(runner, program), device.group) +
           howToJoin(device.group, runner, program) + asTheManualExplains(program);
}

} // namespace

QString modeText(uint mode)
{
    static const char Letters[] = "rwxrwxrwx";
    QString text(10, QLatin1Char('-'));
    text[0] = kindLetter(mode);
    for (int bit = 0; bit < 9; ++bit) {
        if (mode & (S_IRUSR >> bit))
            text[bit + 1] = QLatin1Char(Letters[bit]);
    }
    return text;
}

QString permissionHint(const DeviceFacts &device, const Runner &runner, Program program)
{
    return facts(device, runner, program) + fix(device, runner, program);
}

} // namespace DeviceAccess
