/*
 * Puts the running program on the session bus and reports how that went. It first looks for
 * another instance, then builds the service with its two adaptors, and registers it last. A failed
 * registration is sorted into no bus, name taken or another failure, so the caller can tell them
 * apart. On success the service lives on under `parent`.
 */
#include "app/app_service_start.h"

#include "app/intents/intents_service.h"
#include "app/intents/program_intents.h"
#include "app/logging.h"
#include "app/script_adaptor.h"
#include "app/single_instance.h"
#include "store/core_data_stack.h"

#include <QCoreApplication>
#include <QDBusConnection>

namespace quillora {

AppServiceStart startAppService(
    QObject *parent, DesktopEntry *entry, ScriptWindow window, QString *why)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Shared by the early test and the lost race below, so both give the user the same text.
    const auto nameTaken = [why] {
        if (why) {
            *why = QCoreApplication::translate(
                "Program", "Quillora 已在运行：会话总线上的名字 %1 已被占用")
                       .arg(QLatin1String(dbus_names::kService));
        }
        return AppServiceStart::NameTaken;
    };
    // Asked before anything is built, so a second start ends without creating services. This alone
    // does not settle it: another process can take the name before the registration, hence the
    // second query below.
    if (isServiceRunning(bus))
        return nameTaken();
    const IntentServices services = programIntentServices(CoreDataStack::shared());
    auto *service = new AppService(services, parent);
    // Adaptors join the object before it is registered, so every interface is there at once.
    auto *application = new ApplicationAdaptor(service, entry);
    auto *script = new ScriptAdaptor(service, services, std::move(window));
    QString reason;
    if (!service->registerOn(bus, &reason)) {
        qCInfo(lcApp) << "the program is not offered on the session bus:" << reason;
        // The adaptors are children of the service and go with it, so `application` and `script`
        // dangle from here on.
        delete service;
        // The connection is tested first, since asking who holds the name needs a bus. This
        // outcome leaves `why` untouched; the reason is in the log.
        if (!bus.isConnected())
            return AppServiceStart::NoBus;
        // Lost the race to another start.
        if (isServiceRunning(bus))
            return nameTaken();
        if (why)
            *why = QCoreApplication::translate("Program", "无法在会话总线上提供调用：%1")
                       .arg(reason);
        return AppServiceStart::Failed;
    }
    application->setConnection(bus);
    script->setConnection(bus);
    qCInfo(lcApp) << "offered on the session bus as" << dbus_names::kService;
    return AppServiceStart::Offered;
}

} // namespace quillora
