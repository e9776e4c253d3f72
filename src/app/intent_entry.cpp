#include "app/intent_entry.h"

#include "app/intents/intent_command.h"
#include "app/intents/intents_service.h"
#include "app/intents/program_intents.h"
#include "app/startup.h"
#include "foundation/app_init.h"
#include "foundation/logging.h"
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
    QCoreApplication::setOrganizationName(QStringLiteral("Quillora"));
    QCoreApplication::setApplicationName(QStringLiteral("quillora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLORA_VERSION));

    // Standard error carries the command's errors; start-up's notes stay out of it unless
    // QT_LOGGING_RULES asks for them.
    QLoggingCategory::setFilterRules(QStringLiteral("quillora.*.info=false"));

    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    CommandTerminal terminal{&in, &out, &err, isatty(fileno(stdin)) != 0};

    bool local = false;
    const int status = runIntentCommand(app.arguments(), terminal, [&local]() -> std::unique_ptr<IntentBackend> {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (isServiceRunning(bus)) {
            qCDebug(lcApp) << "asking the running program";
            return makeBusBackend(bus);
        }
        // No running program: the same start-up as the program's, without a window.
        local = true;
        AppInit::configure(makeStartupHooks(), nullptr);
        QCoro::waitFor(SecretStore::shared().load());
        return makeLocalBackend(programIntentServices(CoreDataStack::shared()));
    });
    if (local)
        QCoro::waitFor(SecretStore::shared().flush());
    return status;
}

void startAppService(QObject *parent)
{
    auto *service = new AppService(programIntentServices(CoreDataStack::shared()), parent);
    QString why;
    if (!service->registerOn(QDBusConnection::sessionBus(), &why)) {
        qCInfo(lcApp) << "the intents are not offered on the session bus:" << why;
        delete service;
        return;
    }
    qCInfo(lcApp) << "intents offered on the session bus as" << dbus_names::kService;
}

} // namespace quillora
