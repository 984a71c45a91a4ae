#include "MessageBox.h"

#include <QGuiApplication>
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

bool hasDisplay()
{
    return QGuiApplication::platformName() != u"offscreen";
}

void writeToStandardError(const Shown &box)
{
    QString line = box.text;
    line.replace(QLatin1Char('\r'), QStringLiteral(" / "));
    QTextStream(stderr) << box.title << ": " << line << Qt::endl;
}

} // namespace

void show(const QString &text, const QString &title, Icon icon)
{
    const Shown box{text, title.isEmpty() ? DefaultTitle : title, icon};
    writeToStandardError(box);
    if (observer()) {
        observer()(box);
        return;
    }
    if (!hasDisplay())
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
