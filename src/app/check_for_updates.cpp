/*
 * Decides whether the program checks for updates at all, and connects the updater's outcomes to
 * the user interface. `makeUpdater` accepts or refuses the feed address and returns null when
 * there is to be no check. The view model takes that null as a normal state. A newer release
 * becomes the `offered` signal, while an up-to-date or failed check becomes a banner text.
 * Accepting an offer opens the release page, or hands its address to the view.
 */
#include "app/check_for_updates.h"

#include "app/logging.h"
#include "foundation/deployment.h"
#include "foundation/host_address.h"
#include "foundation/version_update_tool.h"
#include "platform/updater.h"

namespace quillora {

Updater *makeUpdater(const Deployment &deployment, const QString &runningVersion,
    QNetworkAccessManager *network, QObject *parent)
{
    if (deployment.updateFeedUrl.isEmpty()) {
        qCInfo(lcApp) << "no update feed in the deployment settings: the update check is off";
        return nullptr;
    }
    // Strict parsing makes a malformed address invalid instead of repairing it, so the test below
    // refuses it.
    const QUrl feed(deployment.updateFeedUrl, QUrl::StrictMode);
    const bool https = feed.scheme() == QLatin1String("https");
    const bool local = feed.scheme() == QLatin1String("http") && isLoopbackHost(feed.host());
    if (!feed.isValid() || feed.host().isEmpty() || !feed.userInfo().isEmpty()
        || !(https || local)) {
        qCWarning(lcApp) << "the update feed is not an https address: the update check is off";
        return nullptr;
    }
    // The version comparison is handed in as a function, so the rule for what counts as newer
    // stays in `VersionUpdateTool`. The updater belongs to `parent`.
    return new Updater(feed, runningVersion, &VersionUpdateTool::isNeedUpdate, network, parent);
}

CheckForUpdatesViewModel::CheckForUpdatesViewModel(Updater *updater, Banner banner, QObject *parent)
    : QObject(parent)
    , m_updater(updater)
    , m_banner(std::move(banner))
{
    // Without an updater there is nothing to connect; `canCheckForUpdates` then stays false and
    // the other calls do nothing.
    if (!updater)
        return;
    connect(updater, &Updater::canCheckForUpdatesChanged, this,
        &CheckForUpdatesViewModel::canCheckForUpdatesChanged);
    // `this` as the context object ends the connection when the view model is destroyed, so the
    // lambda cannot run on a dead object.
    connect(
        updater, &Updater::newerFound, this, [this](const QString &version, const QString &notes) {
            Q_EMIT offered(VersionUpdateTool::offerTitle(),
                VersionUpdateTool::offerText(version, notes), VersionUpdateTool::offerAcceptText(),
                VersionUpdateTool::offerLaterText());
        });
    connect(updater, &Updater::upToDate, this, [this] {
        // The banner may be an empty function, and calling an empty `std::function` throws, hence
        // the test here and in the failure case.
        if (m_banner)
            m_banner(upToDateText());
    });
    connect(updater, &Updater::checkFailed, this, [this](const QString &message) {
        if (m_banner)
            m_banner(message);
    });
}

bool CheckForUpdatesViewModel::canCheckForUpdates() const
{
    // `m_updater` is a guarded pointer that turns null if the updater is destroyed first, so this
    // is false from then on.
    return m_updater && m_updater->canCheckForUpdates();
}

QString CheckForUpdatesViewModel::title()
{
    return tr("🚀检查更新…");
}

QString CheckForUpdatesViewModel::upToDateText()
{
    return tr("已是最新版本");
}

void CheckForUpdatesViewModel::checkForUpdates()
{
    // Tested again here, because a call can arrive from QML while a check is running, whatever the
    // menu item shows.
    if (canCheckForUpdates())
        m_updater->checkForUpdates();
}

QString CheckForUpdatesViewModel::noBrowserText()
{
    return tr("无法打开浏览器，请复制下面的地址，在浏览器中打开：");
}

void CheckForUpdatesViewModel::acceptOffer()
{
    if (!m_updater)
        return;
    // An empty page means there is no address to open or to show, so the call ends without a
    // signal. Otherwise the address is kept for the fallback when opening fails.
    const QUrl page = m_updater->releasePage();
    // Without a browser the offer would end in silence: the address is shown to copy.
    if (!page.isEmpty() && !m_updater->openReleasePage())
        Q_EMIT browserUnavailable(noBrowserText(), page.toString());
}

} // namespace quillora
