#include "OperatorHints.h"

namespace OperatorHints
{

namespace
{

const QString SerialBoxEnd = QStringLiteral("or select another port from the setup screen.");
const QString ServerBoxEnd = QStringLiteral("or select another IP Port from the setup screen.");

// The program writes its settings when it stops, so they are changed while it is stopped. The
// port is tried again every second, so a link put right needs no restart.
QString serialHint(const QString &folder, int commPort)
{
    return QStringLiteral(" Without a setup screen: point the link %1com%2 at the serial device "
                          "(it is opened within a second), or stop the program, set Comm Port "
                          "in %1velkbrix.ini and start it again.")
        .arg(folder)
        .arg(commPort);
}

QString serverHint(const QString &folder)
{
    return QStringLiteral(" Without a setup screen: stop the program, set Server IP Address and "
                          "Server IP Port in %1velkbrix.ini and start it again.")
        .arg(folder);
}

} // namespace

QString withoutSetupScreen(const QString &boxText, const QString &folder, int commPort)
{
    if (boxText.endsWith(SerialBoxEnd))
        return serialHint(folder, commPort);
    if (boxText.endsWith(ServerBoxEnd))
        return serverHint(folder);
    return {};
}

} // namespace OperatorHints
