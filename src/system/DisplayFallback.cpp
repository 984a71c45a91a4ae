#include "DisplayFallback.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QtGlobal>

namespace DisplayFallback
{

void useOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    const bool wayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    const bool x11 = qEnvironmentVariableIsSet("DISPLAY");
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
