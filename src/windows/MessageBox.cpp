/*
 * Routes each bridge request to the observer when one is set, else to a modal box when there is a
 * display, else nowhere.
 */
#include "MessageBox.h"
#include "DisplayFallback.h"

namespace MessageBox
{

namespace
{

std::function<void(const MessageRequest &)> &observer()
{
    // A function-local static, so it is built on first use whatever order static set-up runs in.
    static std::function<void(const MessageRequest &)> instance;
    return instance;
}

} // namespace

void show(const MessageRequest &request)
{
    if (observer()) {
        observer()(request);
        return;
    }
    if (DisplayFallback::hasDisplay())
        make(request)->exec();
}

// The program's texts break lines with a bare carriage return.
std::unique_ptr<QMessageBox> make(const MessageRequest &request)
{
    QString text = request.text;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Any icon other than Critical gives a box without an icon.
    const auto icon = request.icon == MessageRequest::Icon::Critical ? QMessageBox::Critical
                                                                     : QMessageBox::NoIcon;
    return std::make_unique<QMessageBox>(icon, request.title, text, QMessageBox::Ok);
}

void setObserver(std::function<void(const MessageRequest &)> newObserver)
{
    observer() = std::move(newObserver);
}

} // namespace MessageBox
