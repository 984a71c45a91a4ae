#pragma once

#include <QString>
#include <functional>

// Every message box of the program goes through here: modal, one OK button, the product
// name as the title when none is given. Each text is also written to standard error as one
// line, followed by its detail when it has one (the system's reason for a failure, say),
// which the box itself does not show. Without a display nobody could dismiss a box, so
// there it is only written.
namespace MessageBox
{

enum class Icon { None, Critical };

struct Shown {
    QString text;
    QString title;
    Icon icon;
    QString detail;
};

inline const QString DefaultTitle = QStringLiteral("BRIXServer");

void show(const QString &text, const QString &title = QString(), Icon icon = Icon::None,
          const QString &detail = QString());

// While an observer is set, boxes are handed to it instead of being shown (tests).
void setObserver(std::function<void(const Shown &)> observer);

} // namespace MessageBox
