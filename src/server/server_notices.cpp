#include "server/server_notices.h"

#include "hud/container_manager.h"
#include "server/logging.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

namespace quillora {

namespace {
QMutex mutex;
bool customized = false;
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
    customized = true;
    presenter = std::move(show);
    dismisser = std::move(dismiss);
}

void ServerNotices::showMessage(const QString &title, double seconds)
{
    qCDebug(lcServer).noquote() << "HUD:" << title;
    Presenter show;
    {
        QMutexLocker lock(&mutex);
        if (!customized) {
            ContainerManager::showHUDMessage(title, std::nullopt, std::nullopt, false, seconds);
            return;
        }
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
        dismiss
            = customized ? dismisser : Dismisser([] { ContainerManager::dismissHUDContainers(); });
    }
    if (dismiss)
        onGuiThread(dismiss);
}

} // namespace quillora
