#include "app/program.h"

#include "account/url_handler.h"
#include "app/app_service_start.h"
#include "app/check_for_updates.h"
#include "app/cursor_rest.h"
#include "app/intent_entry.h"
#include "app/intents/intent_command.h"
#include "app/logging.h"
#include "app/main_window.h"
#include "app/module_wiring.h"
#include "app/script_command.h"
#include "app/single_instance.h"
#include "app/window_wiring.h"
#include "foundation/app_init.h"
#include "foundation/bot_file_opener.h"
#include "foundation/deployment.h"
#include "foundation/freed_memory.h"
#include "foundation/network.h"
#include "foundation/qt_translations.h"
#include "foundation/settings_store.h"
#include "hud/container_manager.h"
#include "platform/secret_store.h"
#include "platform/updater.h"
#include "store/core_data_stack.h"
#include "ui/theme.h"
#include "window/key_input.h"
#include "window/page.h"
#include "window/three_store.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <memory>
#include <thread>

namespace quillora {

std::optional<int> parseProgramArguments(
    const QStringList &arguments, ProgramArguments &parsed, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("Program",
        "Quillora\n\n"
        "向模型提问（不开窗口）：quillora ask --help\n"
        "继续一个对话：quillora continue --help\n"
        "把文字发进一个对话（脚本用）：quillora script --help"));
    addHelpOptions(parser);
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
        QCoreApplication::translate("Program", "显示版本信息。"));
    parser.addOption(version);
    const QCommandLineOption stay(QStringLiteral("stay"),
        QCoreApplication::translate("Program", "启动后继续运行，在会话总线上提供调用。"));
    parser.addOption(stay);
    parser.addPositionalArgument(QStringLiteral("files"),
        QCoreApplication::translate("Program", "要导入的机器人文件（.gpt）。"),
        QStringLiteral("[files...]"));
    const QString synopsis = QStringLiteral("quillora [options] [files...]");
    const bool understood = parser.parse(arguments);
    if (understood && !helpAsked(parser) && !parser.isSet(version)) {
        parsed.stay = parser.isSet(stay);
        parsed.files = parser.positionalArguments();
        return std::nullopt;
    }
    // Qt's catalogue for the parser's words needs an application object; a start that only
    // prints and leaves makes a plain one for it.
    std::optional<QCoreApplication> printing;
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "quillora";
        static char *argv[] = {name, nullptr};
        printing.emplace(argc, argv);
    }
    if (!understood) {
        err << parserError(parser) << Qt::endl << Qt::endl << helpWithUsage(parser, synopsis);
        err.flush();
        return exit_status::kUsage;
    }
    if (helpAsked(parser)) {
        out << helpWithUsage(parser, synopsis);
        out.flush();
        return exit_status::kOk;
    }
    out << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion()
        << Qt::endl;
    return exit_status::kOk;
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

// The window's first texts wait for the system's font list and the interface font's faces, its
// first icons for the list of picture plugins and the SVG one. Both lists are read on a thread of
// their own while the window's modules are imported; the faces load on the thread that lays out
// the window's texts, while the window compiles on the loader thread.
std::jthread readFontAndPictureLists()
{
    // The platform makes its font database on first use, unguarded: here, before the thread.
    (void)QFontDatabase::standardSizes();
    return std::jthread([] {
        (void)QFontDatabase::families();
        (void)QImageReader::supportedImageFormats();
        (void)QImageReader(QStringLiteral(":/quillora/icons/quillora.svg")).size();
    });
}

void loadInterfaceFontFaces(std::jthread &systemLists)
{
    systemLists.join();
    QFont font = QGuiApplication::font();
    for (const bool bold : {false, true}) {
        font.setBold(bold);
        (void)QFontMetricsF(font).horizontalAdvance(QStringLiteral("洛禾 Quillora"));
    }
}

} // namespace

QList<QUrl> openedUrls(const QStringList &arguments, const QString &workingDir)
{
    QList<QUrl> urls;
    for (const QString &argument : arguments) {
        const QUrl url = QUrl::fromUserInput(argument, workingDir, QUrl::AssumeLocalFile);
        if (url.isValid())
            urls.append(url);
    }
    return urls;
}

void reportStoreNotices(CoreDataStack &store, std::function<void(const QString &notice)> show)
{
    if (!store.notice().isEmpty())
        show(store.notice());
    QObject::connect(
        &store, &CoreDataStack::noticeChanged, &store, [&store, show = std::move(show)] {
            if (!store.notice().isEmpty())
                show(store.notice());
        });
}

void reportSettingsNotice(
    const SettingsStore &settings, const std::function<void(const QString &notice)> &show)
{
    if (const QString notice = settings.notice(); !notice.isEmpty())
        show(notice);
}

void releaseStartupGarbage(
    QQmlEngine &engine, QQuickWindow &window, std::chrono::milliseconds settled)
{
    auto firstFrame = std::make_shared<QMetaObject::Connection>();
    *firstFrame = QObject::connect(&window, &QQuickWindow::frameSwapped, &window,
        [firstFrame, settled, engine = QPointer<QQmlEngine>(&engine)] {
            if (!*firstFrame)
                return;
            QObject::disconnect(*firstFrame);
            *firstFrame = {};
            QTimer::singleShot(settled, engine, [engine] {
                engine->collectGarbage();
                CoreDataStack::shared().releaseCachedPages();
                returnFreedMemory();
                qCDebug(lcApp) << "start-up garbage released";
            });
        });
}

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

    QGuiApplication app(argc, argv);
    // Qt's own dialogs and buttons speak the interface's language, not English, and so do the
    // web engine's pages (its own error pages included), which take the default locale.
    QLocale::setDefault(interfaceLocale());
    installQtTranslations(app);
    // The Wayland app id, and the launcher entry the desktop matches the window with.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quillora.Quillora"));
    const QList<QUrl> urls = openedUrls(options.files, QDir::currentPath());
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (const std::optional<int> status = handedToRunningInstance(bus, urls))
        return *status;
    // The store opens on a worker while the window's modules are imported; the service on the
    // bus is its first user.
    CoreDataStack::openSharedBeside();

    // The window compiles on the engine's loader thread while the rest of start-up runs here.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // The interface font is set before any QML is read and any text laid out, so none is laid
    // out (and its font loaded) in the system's default font first.
    (void)Theme::shared();
    QQmlApplicationEngine engine;
    wireWindow();
    std::jthread systemLists = readFontAndPictureLists();
    startLoadingMainWindow(engine);

    wireModules();
    BotFileOpener *botFiles = makeBotFileOpener(&app);
    bool refused = false;
    QObject::connect(botFiles, &BotFileOpener::failed, &app, [&refused] { refused = true; });
    QObject::connect(
        botFiles, &BotFileOpener::imported, &app, [] { qCInfo(lcApp) << "bot file imported"; });
    AppInit::configure(makeStartupHooks(), botFiles);

    // Secrets are read once; every later read is answered from memory. The window does not wait
    // for the keyring: what shows a secret follows its changes, and what sends one waits.
    (void)SecretStore::shared().load();

    // Nothing reads key presses from it yet; it lives as long as the program.
    new KeyInputSubjectWrapper(&app);
    // A field left holding the keys stops drawing its blinking cursor after a while.
    new CursorRest(std::chrono::seconds(10), &app);

    auto *entry = new DesktopEntry(botFiles, &app);
    // The account module decides what a link may do; one from outside never signs anybody in.
    entry->setUrlHandler([](const QUrl &url) {
        UrlHandler::handle(url, UrlHandler::supportedSchemes(), UrlSource::outside());
    });
    // The window is made once the name is held, so a start that loses the race opens none.
    QPointer<QQuickWindow> window;
    const auto raise = [&window] {
        if (!window)
            return;
        window->show();
        window->raise();
        window->requestActivate();
        qCDebug(lcApp) << "window raised";
    };
    entry->setRaise(raise);
    const ScriptWindow scriptWindow {raise, [](const Bot &conversation) {
                                         ThreeStore::shared().setDetailID(
                                             Page::chatlist(conversation));
                                     }};
    QString why;
    switch (startAppService(&app, entry, scriptWindow, &why)) {
    case AppServiceStart::NameTaken:
        if (const std::optional<int> handed = handedToRunningInstance(bus, urls)) {
            QCoro::waitFor(SecretStore::shared().flush());
            return *handed;
        }
        [[fallthrough]];
    case AppServiceStart::Failed:
        // The window works without the bus.
        QTextStream(stderr) << why << Qt::endl;
        break;
    case AppServiceStart::Offered:
    case AppServiceStart::NoBus:
        break;
    }

    Updater *updater = makeUpdater(
        Deployment::current(), QCoreApplication::applicationVersion(), &sharedNetwork(), &app);
    auto *updateCheck = new CheckForUpdatesViewModel(
        updater,
        [](const QString &text) {
            ContainerManager::showHUDMessage(text, std::nullopt, std::nullopt, false, 2.5);
        },
        &app);
    loadInterfaceFontFaces(systemLists);
    window = openMainWindow(engine, updateCheck);
    if (!window) {
        QTextStream(stderr) << QCoreApplication::translate("Program", "窗口无法打开") << Qt::endl;
        QCoro::waitFor(SecretStore::shared().flush());
        return exit_status::kFailed;
    }
    // What starts from here, the render thread and on X the GL rasteriser's threads, takes the
    // heaps start-up made.
    shareHeapsFromNowOn();
    releaseStartupGarbage(engine, *window);
    // An opened link may reach the server with the signed-in user's token.
    const auto openWhenSecretsAreRead = [](DesktopEntry *entry, QList<QUrl> urls) -> QCoro::Task<> {
        co_await SecretStore::shared().loadFinished();
        entry->open(urls);
    };
    (void)openWhenSecretsAreRead(entry, urls);
    // A store moved aside or kept in memory is said where the user looks, not only in the log.
    reportStoreNotices(CoreDataStack::shared(), [](const QString &notice) {
        ContainerManager::showHUDMessage(notice, std::nullopt, std::nullopt, false, 8.0);
    });
    // So is a settings file that could not be read and was put aside.
    reportSettingsNotice(SettingsStore::appGroup(), [](const QString &notice) {
        ContainerManager::showHUDMessage(notice, std::nullopt, std::nullopt, false, 8.0);
    });
    int status = QCoreApplication::exec();
    QCoro::waitFor(SecretStore::shared().flush());
    if (status == exit_status::kOk && refused)
        status = exit_status::kFailed;
    return status;
}

} // namespace quillora
