#include "MessageBox.h"
#include "system/DisplayFallback.h"

#include <QMessageBox>
#include <QTextStream>

namespace MessageBox
{

namespace
{

std::function<void(const Shown &)> &observer()
{
    static std::function<void(const Shown &)> instance;
    return instance;
}

void writeToStandardError(const Shown &box)
{
    QString line = box.text;
    line.replace(QLatin1Char('\r'), QStringLiteral(" / "));
    if (!box.detail.isEmpty())
        line += QStringLiteral(" (%1)").arg(box.detail);
    QTextStream(stderr) << box.title << ": " << line << Qt::endl;
}

} // namespace

void show(const QString &text, const QString &title, Icon icon, const QString &detail)
{
    const Shown box{text, title.isEmpty() ? DefaultTitle : title, icon, detail};
    writeToStandardError(box);
    if (observer()) {
        observer()(box);
        return;
    }
    if (!DisplayFallback::hasDisplay())
        return;
    // The program's texts break lines with a bare carriage return.
    QString shownText = box.text;
    shownText.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox dialog(box.icon == Icon::Critical ? QMessageBox::Critical : QMessageBox::NoIcon,
                       box.title, shownText, QMessageBox::Ok);
    dialog.exec();
}

void setObserver(std::function<void(const Shown &)> newObserver)
{
    observer() = std::move(newObserver);
}

} // namespace MessageBox
