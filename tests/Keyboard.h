#pragma once

#include <QString>
#include <QStringList>

// Types on an X display as its user would, through xdotool (XTEST).
class Keyboard
{
public:
    explicit Keyboard(const QString &display) : m_display(display) {}

    static bool isInstalled();
    // Gives the keyboard to the visible window with exactly this title, once it is there.
    bool focus(const QString &title);
    // Key names as xdotool knows them, such as "alt+f" or "Tab".
    bool press(const QStringList &keys);
    bool type(const QString &text);

private:
    bool run(const QStringList &arguments);

    QString m_display;
};
