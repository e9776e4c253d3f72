#include "app/program.h"

#include "account/url_handler.h"
#include "app/intent_entry.h"
#include "app/intents/intent_command.h"
#include "app/logging.h"
#include "app/script_command.h"
#include "app/single_instance.h"
#include "app/startup.h"
#include "foundation/app_init.h"
#include "foundation/bot_file_opener.h"
#include "platform/secret_store.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDir>
#include <QTimer>

namespace quillora {

std::optional<int> parseProgramArguments(
    const QStringList &arguments, ProgramArguments &parsed, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("Program",
        "Quillora\n\n"
        "向模型提问（不开窗口）：quillora ask --help\n"
        "继续一个对话：quillora continue --help"));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption stay(QStringLiteral("stay"),
        QCoreApplication::translate("Program", "启动后继续运行，在会话总线上提供调用。"));
    parser.addOption(stay);
    parser.addPositionalArgument(QStringLiteral("files"),
        QCoreApplication::translate("Program", "要导入的机器人文件（.gpt）。"),
        QStringLiteral("[files...]"));
    const QString usage = QStringLiteral("Usage: quillora [options] [files...]");
    if (!parser.parse(arguments)) {
        err << parser.errorText() << Qt::endl << Qt::endl << helpWithUsage(parser, usage);
        err.flush();
        return exit_status::kUsage;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        out << helpWithUsage(parser, usage);
        out.flush();
        return exit_status::kOk;
    }
    if (parser.isSet(version)) {
        out << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion()
            << Qt::endl;
        return exit_status::kOk;
    }
    parsed.stay = parser.isSet(stay);
    parsed.files = parser.positionalArguments();
    return std::nullopt;
}

namespace {

// One instance a session: a start that finds the program running hands it what it was given
// and leaves. Nothing when no instance holds the name (or there is no bus).
std::optional<int> handedToRunningInstance(const QDBusConnection &bus, const QList<QUrl> &urls)
{
    QString why;
    switch (forwardToRunningInstance(bus, urls, &why)) {
    case Forwarding::Forwarded:
        qCInfo(lcApp) << "handed to the running instance:" << urls.size() << "URLs";
        return exit_status::kOk;
    case Forwarding::Failed:
        QTextStream(stderr) << why << Qt::endl;
        return exit_status::kFailed;
    case Forwarding::NoInstance:
        break;
    }
    return std::nullopt;
}

} // namespace

int runProgram(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    ProgramArguments options;
    {
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (const std::optional<int> status = parseProgramArguments(arguments, options, out, err))
            return *status;
    }

    // Nothing here shows a view yet, so the program needs no display.
    QCoreApplication app(argc, argv);
    const QList<QUrl> urls = openedUrls(options.files, QDir::currentPath());
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (const std::optional<int> status = handedToRunningInstance(bus, urls))
        return *status;

    wireModules();
    BotFileOpener *botFiles = makeBotFileOpener(&app);
    bool refused = false;
    QObject::connect(botFiles, &BotFileOpener::failed, &app, [&refused] { refused = true; });
    AppInit::configure(makeStartupHooks(), botFiles);

    // Secrets are read once; every later read is answered from memory.
    QCoro::waitFor(SecretStore::shared().load());

    auto *entry = new DesktopEntry(botFiles, &app);
    // The account module decides what a link may do; one from outside never signs anybody in.
    entry->setUrlHandler([](const QUrl &url) {
        UrlHandler::handle(url, UrlHandler::supportedSchemes(), UrlSource::outside());
    });
    int status = exit_status::kOk;
    if (options.stay) {
        QString why;
        switch (startAppService(&app, entry, ScriptWindow{}, &why)) {
        case AppServiceStart::NameTaken:
            // Another start took the name meanwhile.
            if (const std::optional<int> handed = handedToRunningInstance(bus, urls)) {
                QCoro::waitFor(SecretStore::shared().flush());
                return *handed;
            }
            [[fallthrough]];
        case AppServiceStart::Failed:
            QTextStream(stderr) << why << Qt::endl;
            QCoro::waitFor(SecretStore::shared().flush());
            return exit_status::kFailed;
        case AppServiceStart::Offered:
        case AppServiceStart::NoBus:
            break;
        }
        entry->open(urls);
        status = QCoreApplication::exec();
    } else {
        entry->open(urls);
        // Finish what start-up queued (opened files), then leave.
        QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
        status = QCoreApplication::exec();
    }
    QCoro::waitFor(SecretStore::shared().flush());
    if (status == exit_status::kOk && refused)
        status = exit_status::kFailed;
    return status;
}

} // namespace quillora
