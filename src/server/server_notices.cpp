/*
 * Sends banner requests to a replaceable pair of callbacks, falling back to Banners until a pair
 * is set. Each request copies the current callback under the mutex, then runs or queues that copy
 * on the application object's thread.
 */
#include "server/server_notices.h"

#include "foundation/banners.h"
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
    // Without an application object, or already on its thread, fn runs before this returns;
    // otherwise it is queued and runs later.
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
    // Stays true for empty callbacks too, so setting those silences banners instead of restoring
    // the defaults.
    customized = true;
    presenter = std::move(show);
    dismisser = std::move(dismiss);
}

void ServerNotices::showMessage(const QString &title, double seconds)
{
    qCDebug(lcServer).noquote() << "HUD:" << title;
    Presenter show;
    {
        // The lock ends before the callback runs, so a presenter may itself call setPresenter
        // without deadlocking on this non-recursive mutex.
        QMutexLocker lock(&mutex);
        show = customized ? presenter : Presenter(&Banners::show);
    }
    if (show)
        onGuiThread([show, title, seconds] { show(title, seconds); });
}

void ServerNotices::dismissHUDContainers()
{
    Dismisser dismiss;
    {
        QMutexLocker lock(&mutex);
        dismiss = customized ? dismisser : Dismisser(&Banners::dismiss);
    }
    if (dismiss)
        onGuiThread(dismiss);
}

} // namespace quillora
