#include "app/intent_entry.h"

#include "app/intents/intent_command.h"
#include "app/intents/intents_service.h"
#include "app/intents/program_intents.h"
#include "app/logging.h"
#include "app/single_instance.h"
#include "app/module_wiring.h"
#include "foundation/app_init.h"
#include "platform/secret_store.h"
#include "store/core_data_stack.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QLoggingCategory>

#include <cstdio>
#include <unistd.h>

namespace quillora {

bool isIntentCommandLine(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc && i < 2; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return isIntentCommand(arguments);
}

int runIntentCommandLine(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    quietCommandLog();

    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    CommandTerminal terminal{&in, &out, &err, isatty(fileno(stdin)) != 0, isatty(fileno(stdout)) != 0};

    bool local = false;
    const int status = runIntentCommand(app.arguments(), terminal, [&local, &err]() -> std::unique_ptr<IntentBackend> {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (isServiceRunning(bus)) {
            qCDebug(lcApp) << "asking the running program";
            return makeBusBackend(bus);
        }
        local = true;
        return makeLocalBackend(startWindowless(err));
    });
    if (local)
        QCoro::waitFor(SecretStore::shared().flush());
    return status;
}

void quietCommandLog()
{
    // Standard error carries the command's errors; start-up's notes stay out of it unless
    // QT_LOGGING_RULES asks for them.
    QLoggingCategory::setFilterRules(QStringLiteral("quillora.*.info=false"));
}

IntentServices startWindowless(QTextStream &err)
{
    wireModules();
    AppInit::configure(makeStartupHooks(), nullptr);
    QCoro::waitFor(SecretStore::shared().load());
    CoreDataStack &store = CoreDataStack::shared();
    // A store moved aside, kept in memory or read only is said before the command's output.
    store.awaitIntegrityCheck();
    if (!store.notice().isEmpty())
        err << store.notice() << Qt::endl;
    return programIntentServices(store);
}

AppServiceStart startAppService(QObject *parent, DesktopEntry *entry, ScriptWindow window, QString *why)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const auto nameTaken = [why] {
        if (why) {
            *why = QCoreApplication::translate("Program", "Quillora 已在运行：会话总线上的名字 %1 已被占用")
                       .arg(QLatin1String(dbus_names::kService));
        }
        return AppServiceStart::NameTaken;
    };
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
        delete service;
        if (!bus.isConnected())
            return AppServiceStart::NoBus;
        // Lost the race to another start.
        if (isServiceRunning(bus))
            return nameTaken();
        if (why)
            *why = QCoreApplication::translate("Program", "无法在会话总线上提供调用：%1").arg(reason);
        return AppServiceStart::Failed;
    }
    application->setConnection(bus);
    script->setConnection(bus);
    qCInfo(lcApp) << "offered on the session bus as" << dbus_names::kService;
    return AppServiceStart::Offered;
}

} // namespace quillora
