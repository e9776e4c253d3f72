#include "app/startup.h"

#include "foundation/bot_file_opener.h"
#include "foundation/logging.h"

#include <QDir>

#ifdef QUILLORA_HAVE_SERVER
#include "server/main_user.h"
#include "server/network_api_interactor.h"
#endif

namespace quillora {

AppInitHooks makeStartupHooks()
{
    AppInitHooks hooks;
    hooks.setUrlPreHandlers = [](QList<AppInitHooks::UrlPreHandler> handlers) {
        qCDebug(lcApp) << "URL pre-handlers installed:" << handlers.size();
    };
    hooks.setAccentColor = [](const QColor &accent) { qCDebug(lcApp) << "accent colour" << accent.name(); };
    hooks.setServerBaseUrl = [](const QString &baseUrl) {
        qCDebug(lcApp) << "server base address" << baseUrl;
#ifdef QUILLORA_HAVE_SERVER
        NetworkAPIInteractor::setBaseURL(baseUrl);
#endif
    };
    hooks.setAccountAddresses = [](const QString &host, const QString &login, const QString &profile) {
        qCDebug(lcApp) << "login host" << host << "login page" << login << "profile page" << profile;
#ifdef QUILLORA_HAVE_SERVER
        AccountConfig::loginHost = host;
        AccountConfig::loginURL = login;
        AccountConfig::profileURL = profile;
#endif
    };
    // Reporting goes to the platform stand-in (the default when the hook is unset).
    return hooks;
}

BotFileOpener *makeBotFileOpener(QObject *parent)
{
    return new BotFileOpener(
        [](const QByteArray &botJson, const QUrl &source) {
            qCInfo(lcApp) << "bot file read (" << botJson.size() << "bytes) but no bot library is built in yet:"
                          << source.fileName();
        },
        [](const QString &message) { qCWarning(lcApp).noquote() << message; }, parent);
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
