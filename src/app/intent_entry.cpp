#include "app/intent_entry.h"

#include "app/intents/intent_command.h"
#include "app/intents/program_intents.h"
#include "app/intents/service_lock.h"
#include "app/intents/terminal_text.h"
#include "app/logging.h"
#include "app/module_wiring.h"
#include "app/script_command_line.h"
#include "foundation/app_init.h"
#include "foundation/banners.h"
#include "foundation/freed_memory.h"
#include "platform/secret_store.h"
#include "store/core_data_stack.h"

#include <QCoreApplication>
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
    CommandTerminal terminal {
        &in, &out, &err, isatty(fileno(stdin)) != 0, isatty(fileno(stdout)) != 0};

    bool local = false;
    const int status = runIntentCommand(
        app.arguments(), terminal, [&local, &err]() -> std::unique_ptr<IntentBackend> {
            if (SessionBus *bus = runningServiceBus()) {
                qCDebug(lcApp) << "asking the running program";
                return makeBusBackend(*bus);
            }
            local = true;
            // The request waits for the key only as its client is made (ViewModelEngine); the
            // store goes on opening beside both.
            return makeLocalBackend(startWindowlessStoreLater(err));
        });
    if (local) {
        // The store began to open with the command: one that failed before it used the store
        // waits for it, so that it closes as the program ends.
        CoreDataStack::shared();
        QCoro::waitFor(SecretStore::shared().flush());
    }
    return status;
}

std::optional<int> startAndRunCommandLine(int argc, char *argv[], const char *version)
{
    keepHeapThresholds();
    QCoreApplication::setOrganizationName(QStringLiteral("Quillora"));
    QCoreApplication::setApplicationName(QStringLiteral("quillora"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(version));

    // They answer on the terminal and open no window. Their threads share heaps from the start;
    // the window's once its start has settled.
    if (isIntentCommandLine(argc, argv)) {
        shareHeapsFromNowOn();
        return runIntentCommandLine(argc, argv);
    }
    if (isScriptCommandLine(argc, argv)) {
        shareHeapsFromNowOn();
        return runScriptCommandLine(argc, argv);
    }
    return std::nullopt;
}

void quietCommandLog()
{
    // Standard error carries the command's errors; start-up's notes stay out of it unless
    // QT_LOGGING_RULES asks for them.
    QLoggingCategory::setFilterRules(QStringLiteral("quillora.*.info=false"));
}

IntentServices startWindowlessStoreLater(QTextStream &err)
{
    // Read on a thread of its own where a keyring is asked over the bus, the longest part of
    // the start: first, while the rest goes on; what needs a secret waits for it.
    SecretStore::shared().readFileFirst();
    (void)SecretStore::shared().load();
    // The store opens beside everything before its first use: the settings, the secrets and,
    // for an ask, the request until its answer is in.
    CoreDataStack::shareForOneCommand();
    CoreDataStack::openSharedBeside();
    // No HUD here: a banner is a line on standard error.
    Banners::setPresenter(
        [&err](const QString &title, double) { err << terminalSafe(title) << Qt::endl; }, {});
    wireModules();
    AppInit::configure(makeCommandLineHooks(), nullptr);
    return programIntentServices([&err, told = std::make_shared<bool>(false)]() -> CoreDataStack & {
        CoreDataStack &store = CoreDataStack::shared();
        if (!*told) {
            *told = true;
            // A store moved aside, kept in memory or read only is said before the
            // command's output.
            store.awaitIntegrityCheck();
            if (!store.notice().isEmpty())
                err << store.notice() << Qt::endl;
        }
        return store;
    });
}

IntentServices startWindowless(QTextStream &err)
{
    IntentServices services = startWindowlessStoreLater(err);
    services.store = &services.openStore();
    QCoro::waitFor(SecretStore::shared().load());
    return services;
}

} // namespace quillora
