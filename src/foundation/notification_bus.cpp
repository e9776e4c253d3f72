/*
 * Delivers each notification on the bus's own thread, emitting at once when post() is called there
 * and queuing the emission otherwise.
 */
#include "foundation/notification_bus.h"

#include <QCoreApplication>
#include <QThread>

namespace quillora {

NotificationBus &NotificationBus::shared()
{
    static NotificationBus *bus = [] {
        auto *b = new NotificationBus;
        // The first caller may be a worker thread, whose affinity the new object would otherwise
        // keep.
        if (QCoreApplication::instance())
            b->moveToThread(QCoreApplication::instance()->thread());
        return b;
    }();
    return *bus;
}

void NotificationBus::post(const QString &name, const QVariant &object)
{
    if (QThread::currentThread() == thread()) {
        Q_EMIT posted(name, object);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, name, object] { Q_EMIT posted(name, object); }, Qt::QueuedConnection);
}

} // namespace quillora
