#include "platform/updater.h"

#include "platform/bounded_reply.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace quillora {

namespace {

Q_LOGGING_CATEGORY(lcUpdater, "quillora.platform.updater")

constexpr int kTimeoutMs = 30'000;

} // namespace

Updater::Updater(QUrl feed, QString runningVersion, IsNewer isNewer, QNetworkAccessManager *network,
    QObject *parent)
    : QObject(parent)
    , m_feed(std::move(feed))
    , m_runningVersion(std::move(runningVersion))
    , m_isNewer(std::move(isNewer))
    , m_network(network)
{
}

Updater::~Updater()
{
    if (m_reply)
        m_reply->abort();
}

QString Updater::unreachableText()
{
    return tr("检查更新失败：无法连接更新服务器");
}

QString Updater::serverErrorText(int status)
{
    return tr("检查更新失败：更新服务器返回错误（HTTP %1）").arg(status);
}

QString Updater::unreadableText()
{
    return tr("检查更新失败：无法读取更新信息");
}

void Updater::checkForUpdates()
{
    if (m_reply)
        return;
    QNetworkRequest request(m_feed);
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(
        QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    qCDebug(lcUpdater) << "checking" << m_feed.host();
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    // A feed larger than any release note needs is not read to its end.
    auto *body = new BoundedReply(reply, kMaxFeedBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply, body] { finish(reply, body); });
    Q_EMIT canCheckForUpdatesChanged();
}

QString Updater::tooLargeText()
{
    return tr("检查更新失败：%1").arg(BoundedReply::overCapText(kMaxFeedBytes));
}

void Updater::finish(QNetworkReply *reply, BoundedReply *bounded)
{
    reply->deleteLater();
    m_reply = nullptr;
    m_releasePage.clear();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = bounded->takeBody();
    Q_EMIT canCheckForUpdatesChanged();

    if (bounded->overCap()) {
        qCInfo(lcUpdater) << "the update feed is larger than" << kMaxFeedBytes << "bytes";
        Q_EMIT checkFailed(tooLargeText());
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qCInfo(lcUpdater) << "the update feed did not answer:" << reply->errorString();
        // A good status whose body broke off or stalled is a feed that could not be read.
        if (status >= 200 && status < 300)
            Q_EMIT checkFailed(unreadableText());
        else
            Q_EMIT checkFailed(status != 0 ? serverErrorText(status) : unreachableText());
        return;
    }
    QJsonParseError parsed;
    const QJsonObject feed = QJsonDocument::fromJson(body, &parsed).object();
    const QString version = feed.value(QLatin1String("version")).toString();
    if (parsed.error != QJsonParseError::NoError || version.isEmpty()) {
        qCInfo(lcUpdater) << "the update feed could not be read";
        Q_EMIT checkFailed(unreadableText());
        return;
    }
    if (!m_isNewer(version, m_runningVersion)) {
        Q_EMIT upToDate(m_runningVersion);
        return;
    }
    m_releasePage = QUrl(feed.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    Q_EMIT newerFound(version, feed.value(QLatin1String("releaseNotes")).toString());
}

QUrl Updater::releasePage() const
{
    // A feed may name any address; only a web page over https is opened.
    if (!m_releasePage.isValid() || m_releasePage.scheme() != QLatin1String("https")
        || m_releasePage.host().isEmpty())
        return {};
    return m_releasePage;
}

bool Updater::openReleasePage()
{
    const QUrl page = releasePage();
    if (page.isEmpty()) {
        qCInfo(lcUpdater) << "no https release page to open";
        return false;
    }
    return m_opener ? m_opener(page) : QDesktopServices::openUrl(page);
}

} // namespace quillora

// Its meta-object is compiled here rather than with the library's others, so that a program
// that never makes an updater does not pull it in, nor the desktop services it opens pages with.
#include "moc_updater.cpp"
