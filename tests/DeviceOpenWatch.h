#pragma once

#include <QString>
#include <QStringList>

// Watches serial devices from the test process, which also runs the program under test:
// how often any of them was opened, and how many descriptors this process holds on one.
class DeviceOpenWatch
{
public:
    explicit DeviceOpenWatch(const QStringList &devicePaths);
    ~DeviceOpenWatch();
    DeviceOpenWatch(const DeviceOpenWatch &) = delete;
    DeviceOpenWatch &operator=(const DeviceOpenWatch &) = delete;

    // Opens of the watched devices since the watch began or since the last call.
    int takeOpenCount();

    static int descriptorsOn(const QString &devicePath);

private:
    int m_fd = -1;
};
