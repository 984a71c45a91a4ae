#include "PlatformChatter.h"

#include <QLatin1StringView>
#include <QtGlobal>

namespace PlatformChatter
{

namespace
{

struct Chatter {
    QLatin1StringView category;
    QLatin1StringView messageStart;
    bool onlyBeforeFallback;
};

const Chatter Harmless[] = {
    {QLatin1StringView("default"), QLatin1StringView("QStandardPaths: XDG_RUNTIME_DIR not set"),
     false},
    {QLatin1StringView("default"),
     QLatin1StringView("This plugin does not support propagateSizeHints()"), false},
    {QLatin1StringView("qt.qpa.xcb"), QLatin1StringView("could not connect to display"), true},
    {QLatin1StringView("qt.qpa.plugin"), QLatin1StringView("Could not load the Qt platform plugin"),
     true},
    {QLatin1StringView("qt.qpa.plugin"), QLatin1StringView("Could not find the Qt platform plugin"),
     true},
};

QtMessageHandler passOn = nullptr;
bool platformHasFallback = false;

bool isHarmless(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg || type == QtCriticalMsg || !context.category)
        return false;
    const QLatin1StringView category(context.category);
    for (const Chatter &chatter : Harmless) {
        if (category == chatter.category && message.startsWith(chatter.messageStart))
            return platformHasFallback || !chatter.onlyBeforeFallback;
    }
    return false;
}

void filter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!isHarmless(type, context, message))
        passOn(type, context, message);
}

} // namespace

void silence()
{
    platformHasFallback = qEnvironmentVariable("QT_QPA_PLATFORM").contains(QLatin1Char(';'));
    passOn = qInstallMessageHandler(filter);
}

} // namespace PlatformChatter
