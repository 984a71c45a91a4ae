#pragma once

#include <QWidget>
#include <functional>

// Runs `open`, which shows a modal window and returns once it has closed, and meanwhile
// hands that window to `drive`. A window that `drive` leaves open is closed after it, so a
// failed check cannot leave the test waiting forever.
void driveModal(const std::function<void()> &open, const std::function<void(QWidget *)> &drive);
