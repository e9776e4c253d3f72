#include "app/window_wiring.h"

#include "account/account_session.h"
#include "account/url_handler.h"
#include "app/intents/terminal_text.h"
#include "app/logging.h"
#include "app/module_wiring.h"
#include "bots/bot_file.h"
#include "foundation/bot_file_opener.h"
#include "foundation/version_update_tool.h"
#include "hud/container_manager.h"
#include "ui/theme.h"
#include "window/app_delegate.h"
#include "window/window_registry.h"

#include <QGuiApplication>

namespace quillora {

AppInitHooks makeStartupHooks()
{
    AppInitHooks hooks = makeCommandLineHooks();
    hooks.setUrlPreHandlers = [](QList<AppInitHooks::UrlPreHandler> handlers) {
        qCDebug(lcApp) << "URL pre-handlers installed:" << handlers.size();
        UrlHandler::setPreHandlers(std::move(handlers));
    };
    hooks.setAccentColor = [](const QColor &accent) { Theme::setAccent(accent); };
    hooks.configureUpdateCheck = [](const QString &appleID, const QString &appGroup, bool byWeb) {
        VersionUpdateTool &updates = VersionUpdateTool::sharedInstance();
        updates.setAppleID(appleID);
        updates.setAppGroup(appGroup);
        updates.setDistrubuteByCustomWeb(byWeb);
    };
    return hooks;
}

void wireWindow()
{
    WindowRegistry &registry = WindowRegistry::shared();
    registry.registerPage(Page::Kind::Chatlist,
        QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Screens/qml/ChatListView.qml")));
    // A template's detail and a gallery bot's detail are one screen.
    for (const Page::Kind kind : {Page::Kind::BotDetail, Page::Kind::GalleryDetail})
        registry.registerPage(
            kind, QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Library/qml/BotDetail.qml")));
    // The conversation lists (one screen for both kinds) and the template grid.
    const QUrl conversations(QStringLiteral("qrc:/qt/qml/Quillora/Library/qml/Historylist.qml"));
    registry.registerPage(Page::Kind::Mine, conversations);
    registry.registerPage(Page::Kind::Star, conversations);
    registry.registerPage(Page::Kind::Mytemplet,
        QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Library/qml/TempletsPlazza.qml")));
    registry.registerSheet(WindowRegistry::Sheet::Agent,
        QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Agent/qml/AutoGPTView.qml")));
    registry.registerSheet(WindowRegistry::Sheet::UserBanner,
        QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Account/qml/UserBanner.qml")));
    registry.registerSheet(WindowRegistry::Sheet::SignIn,
        QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Account/qml/LoginSheet.qml")));
    // The characters, the gallery and the prompt courses; the picker sheet starts a chat.
    const auto library = [](const char *file) {
        return QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Library/qml/") + QLatin1String(file));
    };
    registry.registerPage(Page::Kind::Charactor, library("CharacterBrowserPage.qml"));
    registry.registerPage(Page::Kind::CharactorDetail, library("CharactorDetailView.qml"));
    registry.registerPage(Page::Kind::Gallery, library("MacGallery.qml"));
    registry.registerPage(Page::Kind::Tutorial, library("TutorialView.qml"));
    registry.registerPage(Page::Kind::TutorialWebView, library("TutorialWebPage.qml"));
    registry.registerSheet(
        WindowRegistry::Sheet::CharacterPicker, library("CharacterPickerSheet.qml"));
    // URLs the desktop opens come from outside: the account's handler takes only what an
    // outside URL may do (never a sign-in or sign-out).
    registry.setUrlHandler([](const QUrl &url) {
        return UrlHandler::handle(url, UrlHandler::supportedSchemes(), UrlSource::outside());
    });

    // Leaving the window's own sign-in sheet ends the program.
    static bool quitWired = false;
    if (!quitWired) {
        quitWired = true;
        QObject::connect(&AccountSession::shared(), &AccountSession::quitRequested,
            QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }

    // The hot keys follow the application's activation from now on.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        static AppDelegate *delegate = nullptr;
        if (!delegate) {
            delegate = new AppDelegate(app);
            delegate->applicationDidFinishLaunching(*app);
        }
    }
}

BotFileOpener *makeBotFileOpener(QObject *parent)
{
    const auto banner = [](const QString &message) {
        ContainerManager::showHUDMessage(message, std::nullopt, std::nullopt, false, 4.0);
    };
    // A refused bot goes back to the opener, which shows the banner and reports it.
    return new BotFileOpener(
        [](const QByteArray &botJson, const QUrl &source) -> std::optional<QString> {
            const BotImport imported = importBot(botJson, BotType::conversaion());
            if (imported.ok())
                return std::nullopt;
            // A file name is outside text too; it must not drive the terminal the log goes to.
            qCWarning(lcApp).noquote() << terminalSafe(source.fileName()) << imported.message;
            return imported.message;
        },
        banner, parent);
}

} // namespace quillora
