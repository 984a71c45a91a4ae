#pragma once

class QLabel;
class QRect;
class QString;
class QWidget;

// A label placed at a fixed spot of its window, its text in the top left corner.
QLabel *addLabel(QWidget *parent, const QString &text, const QRect &geometry);

// The dialogs' layouts were drawn for a smaller default face than most desktops have. A
// label whose text would be cut off at its fixed size gets a smaller font of the same face,
// so that every word stays readable without moving any control.
void shrinkToFit(QLabel *label);
