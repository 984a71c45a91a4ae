#include "DisplayFallback.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QtGlobal>

namespace DisplayFallback
{

// Qt reads an empty variable as an unset one; so does this.
void useOffscreenWithoutDisplay()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (!wayland && !x11) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return;
    }
    // A display that is named but cannot be reached falls back too.
    qputenv("QT_QPA_PLATFORM", x11 ? "xcb;offscreen" : "wayland;offscreen");
}

bool hasDisplay()
{
    return QGuiApplication::platformName() != u"offscreen";
}

} // namespace DisplayFallback
