#include "PlainDialog.h"

#include <QKeyEvent>
#include <QPushButton>

// QDialog would reject on Escape and press its default button on Enter from any control.
void PlainDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel))
        return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
