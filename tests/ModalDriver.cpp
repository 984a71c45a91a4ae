/*
 * A 10 ms timer, served by the modal window's own event loop while open blocks, hands the first
 * modal widget found to drive; stopping the timer first keeps drive from running twice.
 */
#include "ModalDriver.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

void driveModal(const std::function<void()> &open, const std::function<void(QWidget *)> &drive)
{
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&poll, &drive] {
        const QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        poll.stop();
        drive(modal);
        // The QPointer is null if drive deleted the window, so close is never called on it.
        if (modal && modal->isVisible())
            modal->close();
    });
    poll.start();
    open();
}
