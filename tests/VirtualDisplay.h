#pragma once

#include <QProcess>
#include <QString>

// A private X server (Xvfb) on a display number it picks itself, for tests that need the
// program to show real windows. Stopped when this goes.
class VirtualDisplay
{
public:
    ~VirtualDisplay();

    static bool isInstalled();
    // Starts the server and waits until it takes connections.
    bool start();
    // The display name, ":" and the number.
    QString name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};
