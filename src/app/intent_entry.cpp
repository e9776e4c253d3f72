#include "app/intent_entry.h"

#include "app/intents/intent_command.h"
#include "app/intents/intents_service.h"
#include "app/intents/program_intents.h"
#include "app/logging.h"
#include "app/startup.h"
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

    // Standard error carries the command's errors; start-up's notes stay out of it unless
    // QT_LOGGING_RULES asks for them.
    QLoggingCategory::setFilterRules(QStringLiteral("quillora.*.info=false"));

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
        // No running program: the same start-up as the program's, without a window.
        local = true;
        wireModules();
        AppInit::configure(makeStartupHooks(), nullptr);
        QCoro::waitFor(SecretStore::shared().load());
        CoreDataStack &store = CoreDataStack::shared();
        // A store moved aside, kept in memory or read only is said before the command's output.
        if (!store.notice().isEmpty())
            err << store.notice() << Qt::endl;
        return makeLocalBackend(programIntentServices(store));
    });
    if (local)
        QCoro::waitFor(SecretStore::shared().flush());
    return status;
}

AppServiceStart startAppService(QObject *parent, QString *why)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Another instance answers every call already; a second one would only wait for nothing.
    if (isServiceRunning(bus)) {
        if (why) {
            *why = QCoreApplication::translate("Program", "Quillora 已在运行：会话总线上的名字 %1 已被占用")
                       .arg(QLatin1String(dbus_names::kService));
        }
        return AppServiceStart::NameTaken;
    }
    auto *service = new AppService(programIntentServices(CoreDataStack::shared()), parent);
    QString reason;
    if (!service->registerOn(bus, &reason)) {
        qCInfo(lcApp) << "the intents are not offered on the session bus:" << reason;
        delete service;
        if (bus.isConnected() && why)
            *why = QCoreApplication::translate("Program", "无法在会话总线上提供调用：%1").arg(reason);
        return bus.isConnected() ? AppServiceStart::NameTaken : AppServiceStart::NoBus;
    }
    qCInfo(lcApp) << "intents offered on the session bus as" << dbus_names::kService;
    return AppServiceStart::Offered;
}

} // namespace quillora
