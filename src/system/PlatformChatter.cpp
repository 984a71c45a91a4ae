/*
 * Installs a Qt message handler that drops known harmless messages, matched by their start, and
 * passes every other message to the handler it replaced. Whether the display-failure messages
 * count as harmless is fixed once, when silence() runs, from whether QT_QPA_PLATFORM holds a list
 * joined by ';'.
 */
#include "PlatformChatter.h"

#include <QLatin1StringView>
#include <QtGlobal>

namespace PlatformChatter
{

namespace
{

struct Chatter {
    QLatin1StringView messageStart;
    // True for messages about reaching a display, which are harmless only when another platform
    // follows in the list.
    bool onlyBeforeFallback;
};

const Chatter Harmless[] = {
    {QLatin1StringView("QStandardPaths: XDG_RUNTIME_DIR not set"), false},
    {QLatin1StringView("This plugin does not support propagateSizeHints()"), false},
    {QLatin1StringView("could not connect to display"), true},
    {QLatin1StringView("Could not load the Qt platform plugin"), true},
    {QLatin1StringView("Could not find the Qt platform plugin"), true},
    {QLatin1StringView("Failed to create wayland connection"), true},
};

QtMessageHandler passOn = nullptr;
bool platformHasFallback = false;

bool isHarmless(QtMsgType type, const QString &message)
{
    // Fatal and critical messages always get through, even when their text matches.
    if (type == QtFatalMsg || type == QtCriticalMsg)
        return false;
    for (const Chatter &chatter : Harmless) {
        // The first matching start decides; no later entry is looked at.
        if (message.startsWith(chatter.messageStart))
            return platformHasFallback || !chatter.onlyBeforeFallback;
    }
    return false;
}

void filter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!isHarmless(type, message))
        passOn(type, context, message);
}

} // namespace

void silence()
{
    platformHasFallback = qEnvironmentVariable("QT_QPA_PLATFORM").contains(QLatin1Char(';'));
    // passOn keeps the handler that was in place, so every message not dropped goes where it went
    // before.
    passOn = qInstallMessageHandler(filter);
}

} // namespace PlatformChatter
