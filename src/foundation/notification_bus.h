#pragma once

#include <QObject>
#include <QVariant>

namespace quillora {

// The application's notification centre: views and services talk through literal names
// ("NewChat", "SendChat", "JWTExpired", "DidStoredRequestEncodeStringChanged", …).
// post() may be called from any thread; receivers get the notification on the GUI thread.
class NotificationBus : public QObject
{
    Q_OBJECT

public:
    static NotificationBus &shared();

    void post(const QString &name, const QVariant &object = {});

Q_SIGNALS:
    void posted(const QString &name, const QVariant &object);
};

} // namespace quillora
