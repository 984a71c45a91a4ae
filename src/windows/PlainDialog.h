#pragma once

#include <QDialog>

// A dialog with neither a default nor a cancel button: Escape does nothing, and Enter
// clicks a push button only while that button has the focus.
class PlainDialog : public QDialog
{
    Q_OBJECT

public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
