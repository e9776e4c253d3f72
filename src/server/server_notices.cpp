#include "server/server_notices.h"

#include "foundation/logging.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

namespace quillora {

namespace {
QMutex mutex;
ServerNotices::Presenter presenter;
ServerNotices::Dismisser dismisser;

void onGuiThread(std::function<void()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}
} // namespace

void ServerNotices::setPresenter(Presenter show, Dismisser dismiss)
{
    QMutexLocker lock(&mutex);
    presenter = std::move(show);
    dismisser = std::move(dismiss);
}

void ServerNotices::showMessage(const QString &title, double seconds)
{
    qCDebug(lcServer).noquote() << "HUD:" << title;
    Presenter show;
    {
        QMutexLocker lock(&mutex);
        show = presenter;
    }
    if (show)
        onGuiThread([show, title, seconds] { show(title, seconds); });
}

void ServerNotices::dismissHUDContainers()
{
    Dismisser dismiss;
    {
        QMutexLocker lock(&mutex);
        dismiss = dismisser;
    }
    if (dismiss)
        onGuiThread(dismiss);
}

} // namespace quillora
