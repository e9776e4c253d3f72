/*
 * Asks a store service for the listed version and compares it with the running one, for two
 * separate purposes. versionUpdate() posts to a regional and a global address, keeps the chosen
 * result in m_info and makes an offer if the listed version is newer; openURLInAppKit() later
 * reads the page address from m_info. isReview() instead fetches the store's web page, looks for a
 * version in its text and saves in the app-group settings whether the running build is ahead,
 * which getIsReview() reads back without a request. Neither path sends a request when no lookup
 * host is set.
 */
#include "foundation/version_update_tool.h"

#include "foundation/deployment.h"
#include "foundation/logging.h"
#include "foundation/network.h"
#include "foundation/settings_store.h"
#include "platform/bounded_reply.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QDate>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <memory>

namespace quillora {

namespace {

constexpr int kTimeoutMs = 30'000;
constexpr qint64 kMaxPageBytes = 4 * 1024 * 1024;
constexpr qint64 kMaxLookupBytes = 1024 * 1024;

// The platform's integer reading of a part: leading blanks, a sign, digits up to the first
// other character; 0 when there are none.
qint64 leadingInteger(const QString &part)
{
    // "3beta" gives 3 and "beta3" gives 0. A number too large for 64 bits also gives 0, as
    // toLongLong() does on failure.
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?\\d+)"));
    const auto m = re.match(part);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

// The first difference decides with `newer(store, running)`; equal versions give false.
template<class Decide>
bool compareParts(const QString &store, const QString &running, Decide decide)
{
    const QStringList s = store.isEmpty() ? QStringList() : store.split(QLatin1Char('.'));
    const QStringList r = running.isEmpty() ? QStringList() : running.split(QLatin1Char('.'));
    // Runs to the longer of the two, with 0 for missing parts: 1.2 and 1.2.0 are equal, while 1.10
    // against 1.9 is decided by 10 and 9 as numbers, not as text. An empty version therefore reads
    // as zeros throughout.
    const qsizetype n = std::max(s.size(), r.size());
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 sv = i < s.size() ? leadingInteger(s[i]) : 0;
        const qint64 rv = i < r.size() ? leadingInteger(r[i]) : 0;
        if (sv != rv)
            return decide(sv, rv);
    }
    return false;
}

QJsonObject firstResult(const QJsonObject &answer)
{
    // Missing or wrongly typed results, or an empty array, fall through to an empty object, so
    // callers read empty texts instead of having to check each level.
    return answer.value(QLatin1String("results")).toArray().first().toObject();
}

std::optional<QDate> releaseDay(const QJsonObject &answer)
{
    const QString text = VersionUpdateTool::currentVersionReleaseDate(answer);
    // Only the day counts: "2024-11-20T08:00:00Z" is cut to "2024-11-20", and a text without the T
    // has no usable day.
    const qsizetype t = text.indexOf(QLatin1Char('T'));
    if (t < 0)
        return std::nullopt;
    const QDate d = QLocale::c().toDate(text.left(t), QStringLiteral("yyyy-M-d"));
    return d.isValid() ? std::optional(d) : std::nullopt;
}

} // namespace

VersionUpdateTool &VersionUpdateTool::sharedInstance()
{
    static VersionUpdateTool *tool = new VersionUpdateTool;
    return *tool;
}

VersionUpdateTool::VersionUpdateTool(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_network(network)
{
}

QNetworkAccessManager *VersionUpdateTool::network() const
{
    return m_network ? m_network : &sharedNetwork();
}

QUrl VersionUpdateTool::lookupBase() const
{
    if (m_lookupBase.isValid())
        return m_lookupBase;
    const QString host = Deployment::current().updateLookupHost;
    if (host.isEmpty())
        return {};
    return QUrl(QStringLiteral("https://") + host);
}

QString VersionUpdateTool::curVersion() const
{
    return m_currentVersion.isEmpty() ? QCoreApplication::applicationVersion() : m_currentVersion;
}

QString VersionUpdateTool::currentVersionReleaseDate(const QJsonObject &answer)
{
    return firstResult(answer).value(QLatin1String("currentVersionReleaseDate")).toString();
}

QString VersionUpdateTool::appstoreVersion(const QJsonObject &answer)
{
    return firstResult(answer).value(QLatin1String("version")).toString();
}

QString VersionUpdateTool::offerTitle()
{
    return tr("发现新版本");
}

QString VersionUpdateTool::offerText(const QString &version, const QString &releaseNotes)
{
    return tr("Version %1 \n\n%2").arg(version, releaseNotes);
}

QString VersionUpdateTool::offerAcceptText()
{
    return tr("立即更新");
}

QString VersionUpdateTool::offerLaterText()
{
    return tr("以后再说");
}

QJsonObject VersionUpdateTool::chooseAnswer(const QJsonObject &regional, const QJsonObject &global)
{
    // Equal days go to the global answer. The regional one also wins when its day is the only one
    // that can be read.
    const auto r = releaseDay(regional);
    const auto g = releaseDay(global);
    // A regional answer is taken only when it is known to be the later one.
    if (r && (!g || *r > *g))
        return regional;
    return global;
}

bool VersionUpdateTool::isNeedUpdate(const QString &storeVersion, const QString &currentVersion)
{
    // Store 2.1.0 against running 2.0.9 gives true at the second part, where 0 is below 1.
    return compareParts(storeVersion, currentVersion, [](qint64 s, qint64 r) { return r < s; });
}

bool VersionUpdateTool::isReview(const QString &storeVersion, const QString &currentVersion)
{
    return compareParts(storeVersion, currentVersion, [](qint64 s, qint64 r) { return r > s; });
}

std::optional<QString> VersionUpdateTool::versionInStorePage(const QString &html)
{
    static const QRegularExpression re(QStringLiteral("Version\\s+([0-9]+\\.[0-9]+\\.[0-9]+)"));
    const auto m = re.match(html);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

QCoro::Task<std::optional<QJsonObject>> VersionUpdateTool::lookup(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = QStringLiteral("id=%1").arg(m_appleID).toUtf8();
    std::unique_ptr<QNetworkReply> reply(network()->post(request, body));
    // Attached before the wait, so that the size limit is in force while the body arrives.
    auto *bounded = new BoundedReply(reply.get(), kMaxLookupBytes);
    co_await reply.get();
    if (bounded->overCap()) {
        qCDebug(lcFoundation).noquote()
            << "version lookup:" << BoundedReply::overCapText(kMaxLookupBytes);
        co_return std::nullopt;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcFoundation) << "version lookup failed:" << reply->errorString();
        co_return std::nullopt;
    }
    // An answer that is not JSON behaves as an answer without results.
    co_return QJsonDocument::fromJson(bounded->takeBody()).object();
}

QCoro::Task<bool> VersionUpdateTool::versionUpdate()
{
    const QUrl base = lookupBase();
    if (base.isEmpty()) {
        qCInfo(lcFoundation) << "update check off: no lookup host in the deployment settings";
        co_return false;
    }
    QUrl regionalUrl = base;
    regionalUrl.setPath(QStringLiteral("/cn/lookup"));
    QUrl globalUrl = base;
    globalUrl.setPath(QStringLiteral("/lookup"));

    // The lookups run one after the other, and a failed one ends the check. An answer that merely
    // lacks results is no failure: with an empty regional object, chooseAnswer() takes the global
    // one.
    const auto regional = co_await lookup(regionalUrl);
    if (!regional)
        co_return false;
    const auto global = co_await lookup(globalUrl);
    if (!global)
        co_return false;
    const QJsonObject chosen = chooseAnswer(*regional, *global);
    const QJsonArray results = chosen.value(QLatin1String("results")).toArray();
    if (results.isEmpty())
        co_return false;
    // Stored before the comparison, so info() and openURLInAppKit() refer to this result even if
    // no offer follows.
    m_info = results.first().toObject();
    const QString storeVersion = m_info.value(QLatin1String("version")).toString();
    if (!isNeedUpdate(storeVersion, curVersion()))
        co_return false;

    const QString text
        = offerText(storeVersion, m_info.value(QLatin1String("releaseNotes")).toString());
    // The signal goes out with or without a prompt set. The accept callback reads m_info when it
    // runs, not now, and captures this, so the tool has to outlive the prompt.
    Q_EMIT updateOffered(storeVersion, text);
    if (m_prompt)
        m_prompt(offerTitle(), text, [this] { openURLInAppKit(); });
    co_return true;
}

bool VersionUpdateTool::openURLInAppKit()
{
    const QString text = m_info.value(QLatin1String("trackViewUrl")).toString();
    // Strict mode rejects a malformed address instead of repairing it. Until a check has filled
    // m_info the text is empty, which fails the test below.
    const QUrl url(text, QUrl::StrictMode);
    // A store answer may name any address; only a web page over https is opened.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        qCWarning(lcFoundation) << "Invalid URL:" << text;
        return false;
    }
    return m_opener ? m_opener(url) : QDesktopServices::openUrl(url);
}

QCoro::Task<std::optional<QString>> VersionUpdateTool::getLatestVersionNumberForMacApp(
    const QString &storeId)
{
    const QUrl base = lookupBase();
    if (base.isEmpty() || storeId.isEmpty())
        co_return std::nullopt;
    QUrl page = base;
    page.setPath(QStringLiteral("/app/id") + storeId);
    QNetworkRequest request(page);
    request.setTransferTimeout(kTimeoutMs);
    std::unique_ptr<QNetworkReply> reply(network()->get(request));
    // Only the page's head is looked at; the rest is not read.
    auto *bounded = new BoundedReply(reply.get(), kMaxPageBytes, Overflow::Truncate);
    co_await reply.get();
    // A page cut at the cap still counts as read, whatever error the reply then carries, because
    // the version may already be in the part received.
    if (reply->error() != QNetworkReply::NoError && !bounded->overCap())
        co_return std::nullopt;
    const QByteArray data = bounded->takeBody();
    const QString html = QString::fromUtf8(data);
    qCDebug(lcFoundation).noquote() << "HTML:" << html.left(2000);
    auto version = versionInStorePage(html);
    if (version)
        qCDebug(lcFoundation).noquote() << "Mac 商店版本号：" << *version;
    co_return version;
}

bool VersionUpdateTool::saveReviewTagByCompareIfNeeded(const std::optional<QString> &latest)
{
    // Without a page version the empty text compares as zeros, so a running 1.2.0 gives true.
    const bool review = isReview(latest.value_or(QString()), curVersion());
    // When m_distrubuteByCustomWeb is set, the flag is false whatever the comparison says. The
    // caller gets the computed flag even if the store fails to write it.
    const bool flag = m_distrubuteByCustomWeb ? false : review;
    SettingsStore::appGroup().setValue(QStringLiteral("isReview"), flag);
    return flag;
}

QCoro::Task<bool> VersionUpdateTool::isReview()
{
    const auto latest = co_await getLatestVersionNumberForMacApp(m_appleID);
    co_return saveReviewTagByCompareIfNeeded(latest);
}

bool VersionUpdateTool::getIsReview()
{
    // Absent or not a boolean reads as false.
    const QJsonValue v = SettingsStore::appGroup().value(QStringLiteral("isReview"));
    return v.isBool() && v.toBool();
}

} // namespace quillora
