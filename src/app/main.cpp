#include "app/intent_entry.h"
#include "app/startup.h"
#include "bots/bot_file.h"
#include "foundation/app_init.h"
#include "foundation/bot_file_opener.h"
#include "foundation/logging.h"
#include "hud/container_manager.h"
#include "platform/secret_store.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QTimer>

using namespace quillora;

int main(int argc, char *argv[])
{
    // "quillora ask" and "quillora continue" answer on the terminal and open no window.
    if (isIntentCommandLine(argc, argv))
        return runIntentCommandLine(argc, argv);

    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Quillora"));
    QGuiApplication::setApplicationName(QStringLiteral("quillora"));
    QGuiApplication::setApplicationVersion(QStringLiteral(QUILLORA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quillora\n\n"
                                                    "向模型提问（不开窗口）：quillora ask --help\n"
                                                    "继续一个对话：quillora continue --help"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption stay(QStringLiteral("stay"), QStringLiteral("Keep running after start-up."));
    parser.addOption(stay);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Bot files (.gpt) to import."),
                                 QStringLiteral("[files...]"));
    parser.process(app);

    BotFileOpener *botFiles = makeBotFileOpener(&app);
    // Opened ".gpt" files become saved conversations; a refused one is told in a banner.
    botFiles->setImport([](const QByteArray &botJson, const QUrl &source) {
        const BotImport imported = importBot(botJson, BotType::conversaion());
        if (!imported.ok()) {
            qCWarning(lcApp).noquote() << source.fileName() << imported.message;
            ContainerManager::showHUDMessage(imported.message, std::nullopt, std::nullopt, false, 4.0);
        }
    });
    AppInit::configure(makeStartupHooks(), botFiles);

    // Secrets are read once; every later read is answered from memory.
    QCoro::waitFor(SecretStore::shared().load());

    for (const QUrl &url : openedUrls(parser.positionalArguments(), QDir::currentPath())) {
        if (AppInit::handleOpenURL(url))
            qCInfo(lcApp) << "not a bot file, ignored:" << url.toDisplayString();
    }

    if (parser.isSet(stay)) {
        startAppService(&app);
        return QGuiApplication::exec();
    }

    // The window is not built yet: finish what start-up queued (opened files), then leave.
    QTimer::singleShot(0, &app, [] { QGuiApplication::exit(0); });
    const int status = QGuiApplication::exec();
    QCoro::waitFor(SecretStore::shared().flush());
    return status;
}
