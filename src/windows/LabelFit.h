#pragma once

class QLabel;

// The dialogs' layouts were drawn for a smaller default face than most desktops have. A
// label whose text would be cut off at its fixed size gets a smaller font of the same face,
// so that every word stays readable without moving any control.
void shrinkToFit(QLabel *label);
