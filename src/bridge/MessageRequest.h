#pragma once

#include <QString>

// A message box the bridge asks its operator to see: modal, one OK button, carrying on once
// it is dismissed. The detail (the system's reason for a failure, say) goes to standard error
// only; the box keeps its own words.
struct MessageRequest {
    enum class Icon { None, Critical };

    QString text;
    QString title;
    Icon icon = Icon::None;
    QString detail;

    static inline const QString DefaultTitle = QStringLiteral("BRIXServer");
};
