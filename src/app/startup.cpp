/*
 * Supplies the steps the program entry runs around the loading of its window. Some prepare it: the
 * hooks for URL pre-handlers and accent, and the picture policy of the QML engine. Others bring
 * outside things in, turning command line arguments into URLs and building the opener that imports
 * bot files. The rest report store and settings notices through a callback, and free start-up
 * memory once the window has drawn.
 */
#include "app/startup.h"

#include "account/url_handler.h"
#include "app/intents/terminal_text.h"
#include "app/logging.h"
#include "bots/bot_file.h"
#include "foundation/bot_file_opener.h"
#include "foundation/freed_memory.h"
#include "foundation/settings_store.h"
#include "hud/container_manager.h"
#include "store/core_data_stack.h"
#include "markdown/image_network_factory.h"
#include "ui/theme.h"

#include <QDir>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

namespace quillora {

void prepareQmlEngine(QQmlEngine &engine)
{
    ImageNetworkFactory::install(engine);
}

AppInitHooks makeStartupHooks()
{
    // Starts from the command line's hooks and sets two more, so the rest stay as
    // makeCommandLineHooks left them.
    AppInitHooks hooks = makeCommandLineHooks();
    hooks.setUrlPreHandlers = [](QList<AppInitHooks::UrlPreHandler> handlers) {
        qCDebug(lcApp) << "URL pre-handlers installed:" << handlers.size();
        UrlHandler::setPreHandlers(std::move(handlers));
    };
    hooks.setAccentColor = [](const QColor &accent) { Theme::setAccent(accent); };
    return hooks;
}

void releaseStartupGarbage(QQmlEngine &engine, QQuickWindow &window, std::chrono::milliseconds settled)
{
    // The handler must disconnect itself, so it shares a holder that is filled only after connect
    // returns. frameSwapped can come from the render thread and be queued to the window's thread;
    // a second frame queued before the disconnect finds the holder empty and returns, so one timer
    // starts.
    auto firstFrame = std::make_shared<QMetaObject::Connection>();
    *firstFrame = QObject::connect(&window, &QQuickWindow::frameSwapped, &window,
        [firstFrame, settled, engine = QPointer<QQmlEngine>(&engine)] {
            if (!*firstFrame)
                return;
            QObject::disconnect(*firstFrame);
            *firstFrame = {};
            // The engine is the timer's context: if it is destroyed during the wait, the call is
            // dropped. Collecting comes first, so that the memory it frees can be returned too.
            QTimer::singleShot(settled, engine, [engine] {
                engine->collectGarbage();
                returnFreedMemory();
                qCDebug(lcApp) << "start-up garbage released";
            });
        });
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

void reportStoreNotices(CoreDataStack &store, std::function<void(const QString &notice)> show)
{
    if (!store.notice().isEmpty())
        show(store.notice());
    // The connection lasts as long as the store, so whatever `show` captures must live that long
    // as well. A change to an empty notice shows nothing.
    QObject::connect(&store, &CoreDataStack::noticeChanged, &store, [&store, show = std::move(show)] {
        if (!store.notice().isEmpty())
            show(store.notice());
    });
}

void reportSettingsNotice(const SettingsStore &settings, const std::function<void(const QString &notice)> &show)
{
    if (const QString notice = settings.notice(); !notice.isEmpty())
        show(notice);
}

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

} // namespace quillora
