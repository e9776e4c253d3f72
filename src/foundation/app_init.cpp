/*
 * Runs the start-up configuration: it remembers the bot file opener, fills AppEnviroment from
 * fixed texts and the deployment, and passes values on through hooks. Several steps read back what
 * an earlier one stored, so their order matters. Later, URLs reach handleOpenURL() through the
 * pre-handler registered here, which asks the remembered opener.
 */
#include "foundation/app_init.h"

#include "foundation/app_enviroment.h"
#include "foundation/bot_file_opener.h"
#include "foundation/logging.h"
#include "platform/usage_reporting.h"

#include <QPointer>

namespace quillora {

namespace {

// A guarded pointer that does not own the opener: it turns null when the opener is destroyed, and
// handleOpenURL() then acts as before start-up.
QPointer<BotFileOpener> &installedOpener()
{
    static QPointer<BotFileOpener> opener;
    return opener;
}

// Runs the hook if it is set; otherwise only logs what was left out, and start-up goes on.
template<class Hook, class... Args> void call(const Hook &hook, const char *what, Args &&...args)
{
    if (hook)
        hook(std::forward<Args>(args)...);
    else
        qCInfo(lcFoundation) << "start-up: nothing wired for" << what;
}

} // namespace

void AppInit::configure(
    const AppInitHooks &hooks, BotFileOpener *botFiles, const Deployment &deployment)
{
    // Set before the pre-handler is handed out, so a URL arriving right after that finds the
    // opener.
    installedOpener() = botFiles;
    call(hooks.setUrlPreHandlers, "URL pre-handlers",
        QList<AppInitHooks::UrlPreHandler> {
            [](const QUrl &url) { return AppInit::handleOpenURL(url); }});
    call(hooks.setAccentColor, "accent colour", brandOrange());

    // A note, not an error: an own key with its own host needs no product server.
    if (deployment.serverBaseUrl.isEmpty())
        qCInfo(lcFoundation) << "no product server address in the deployment settings";
    call(hooks.setServerBaseUrl, "server base address", deployment.serverBaseUrl);

    AppEnviroment::setAppName(QStringLiteral("洛禾"));
    AppEnviroment::setAppEnName(QStringLiteral("Quillora"));
    AppEnviroment::setAppleID(deployment.storeIdentifier);
    AppEnviroment::setMainAppBundleID(QStringLiteral("com.morvendale.Quillora"));
    // Built from the bundle identifier, as is the app group below, so that must be stored first;
    // otherwise only the prefix would remain.
    AppEnviroment::setAppiCloudContainer(
        QStringLiteral("iCloud.") + AppEnviroment::mainAppBundleID());
    AppEnviroment::setAppGroup(QStringLiteral("group.") + AppEnviroment::mainAppBundleID());
    AppEnviroment::setAvaliableSchemes({QStringLiteral("quillora"), QStringLiteral("https")});

    call(hooks.setAccountAddresses, "account addresses", deployment.loginHost, deployment.loginUrl,
        deployment.profileUrl);

    AppEnviroment::setAppPrivacyPolicy(deployment.privacyPolicyUrl);
    AppEnviroment::setAppUsagePolicy(deployment.termsOfUseUrl);
    AppEnviroment::setDistrubuteByCustomWeb(true);

    // Only configured here; nothing starts a check at start-up.
    call(hooks.configureUpdateCheck, "update check", AppEnviroment::appleID(),
        AppEnviroment::appGroup(), AppEnviroment::distrubuteByCustomWeb());

    AppEnviroment::setAnalyticsAppSecret(deployment.analyticsAppSecret);
    // Does not go through call(), because an unset hook has a fallback here instead of a log line.
    if (hooks.startReporting)
        hooks.startReporting(AppEnviroment::analyticsAppSecret());
    else
        UsageReporting::start(AppEnviroment::analyticsAppSecret(),
            {UsageReporting::Service::Analytics, UsageReporting::Service::Crashes});
}

bool AppInit::handleOpenURL(const QUrl &url)
{
    BotFileOpener *opener = installedOpener();
    // Gives false for a bot file, which holds it back, and true for any other URL.
    if (!opener) {
        // Start-up has not run: a bot file is still never routed elsewhere.
        return !BotFileOpener::isBotFileUrl(url);
    }
    return opener->handleOpenURL(url);
}

} // namespace quillora
