/*
 * Turns a query into one GET to the configured service and the JSON answer into a short
 * observation. The endpoint is looked up first, then checked and joined with the query into a URL,
 * and the reply is awaited under a size cap and a cancellation signal. Failures end in an empty
 * text, so the caller has no error to handle. The key travels in the URL's query, which is why
 * network error texts are scrubbed before they are logged.
 */
#include "agent/web_search.h"

#include "agent/logging.h"
#include "agent/search_result.h"
#include "foundation/deployment.h"
#include "foundation/host_address.h"
#include "platform/bounded_reply.h"
#include "platform/secret_store.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace quillora {

namespace {

// Qt counts this as time without any bytes transferred, so a slow answer that keeps arriving may
// take longer than a minute.
constexpr int kTransferTimeoutMs = 60'000;

QByteArray queryValue(const QString &text)
{
    // Only letters, digits and "-._~" stay as they are; QUrlQuery would leave "+", which the
    // service reads as a blank.
    return QUrl::toPercentEncoding(text);
}

} // namespace

WebSearchEndpoint currentWebSearchEndpoint()
{
    const Deployment &deployment = Deployment::current();
    WebSearchEndpoint endpoint;
    if (!deployment.webSearchUrl.isEmpty()) {
        const HostAddress address = parseHostAddress(deployment.webSearchUrl);
        if (address.accepted())
            endpoint.base = address.base;
        else
            qCWarning(lcAgent) << "web search: the deployment's webSearchUrl is refused";
    }
    const std::optional<QString> stored
        = SecretStore::shared().value(QStringLiteral("webSearchAPIKey"));
    // An empty stored key counts as none and falls back to the deployment's key.
    endpoint.key = stored && !stored->isEmpty() ? *stored : deployment.serpApiKey;
    return endpoint;
}

std::optional<QUrl> webSearchUrl(const QUrl &base, const QString &key, const QString &query)
{
    if (!base.isValid() || base.host().isEmpty())
        return std::nullopt;
    const QString scheme = base.scheme();
    if (scheme != u"https" && !(scheme == u"http" && isLoopbackHost(base.host())))
        return std::nullopt;
    QUrl url = base;
    QString path = base.path();
    // Trailing slashes go first so the join has exactly one: "/api/" gives "/api/search", and "/"
    // gives "/search".
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/search"));
    // The values are already encoded, so strict mode takes the string as it stands: the query
    // "a+b&c" is sent as "q=a%2Bb%26c". Any query the base had is replaced.
    url.setQuery(QString::fromLatin1("api_key=" + queryValue(key) + "&q=" + queryValue(query)),
        QUrl::StrictMode);
    url.setFragment({});
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString withoutQuery(QString text, const QUrl &url, const QString &key)
{
    // An error text may spell the URL encoded, decoded or in display form, so all three are
    // replaced by the address without its query.
    const QString bare = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    for (const QString &form :
        {url.toString(QUrl::FullyEncoded), url.toString(), url.toDisplayString()})
        text.replace(form, bare);
    // The key is also removed on its own, raw and encoded, in case it appears outside the full
    // URL: "a/b" may show up as "a%2Fb". An empty key must be skipped, because replacing an empty
    // text would insert the mark between all characters.
    if (!key.isEmpty()) {
        text.replace(key, QStringLiteral("…"));
        text.replace(QString::fromLatin1(queryValue(key)), QStringLiteral("…"));
    }
    return text;
}

QCoro::Task<QString> webSearch(QNetworkAccessManager *nam, WebSearchEndpoint endpoint,
    QString query, std::shared_ptr<AgentCancellation> cancel)
{
    if (endpoint.base.isEmpty() || endpoint.key.isEmpty()) {
        qCInfo(lcAgent) << "web search: no service address or key configured, nothing sent";
        co_return QString();
    }
    const std::optional<QUrl> url = webSearchUrl(endpoint.base, endpoint.key, query);
    if (!url) {
        qCInfo(lcAgent) << "web search: no request address could be made, nothing sent";
        co_return QString();
    }
    // A cancellation that came before the connection below would not be signalled again, so it has
    // to be tested before anything is sent.
    if (cancel && cancel->isCancelled())
        co_return QString();

    QNetworkRequest request(*url);
    request.setTransferTimeout(kTransferTimeoutMs);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = nam->get(request);
    auto *bounded = new BoundedReply(reply, kMaxWebSearchBytes);
    if (cancel)
        QObject::connect(cancel.get(), &AgentCancellation::cancelled, reply, &QNetworkReply::abort);
    if (!reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished();
    // The guarded pointer is null if the reply was destroyed during the wait, for example together
    // with its manager; nothing of it may be touched then.
    if (!reply)
        co_return QString();
    // Deletion waits for the event loop. No `co_await` follows, so the reply stays usable to the
    // end of this function, and the returns below need no cleanup.
    reply->deleteLater();
    if (cancel && cancel->isCancelled())
        co_return QString();

    // Tested before the general error, so an answer cut off for its length is logged as that and
    // not as a network failure.
    if (bounded->overCap()) {
        qCInfo(lcAgent).noquote() << "web search:" << BoundedReply::overCapText(kMaxWebSearchBytes);
        co_return QString();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means no HTTP status was received, as when the connection fails; that case passes
    // on to the error test below.
    if (status != 0 && (status < 200 || status > 299)) {
        qCInfo(lcAgent) << "web search: the service answered status" << status;
        co_return QString();
    }
    if (reply->error() != QNetworkReply::NoError) {
        qCInfo(lcAgent).noquote() << "SuperJSONDecoder Error: "
                + withoutQuery(reply->errorString(), *url, endpoint.key);
        co_return QString();
    }
    const json::DecodeResult<SearchResult> result = json::decode<SearchResult>(bounded->takeBody());
    if (!result) {
        qCInfo(lcAgent).noquote() << "SuperJSONDecoder Error: " + result.error->message;
        co_return QString();
    }
    co_return result->observation();
}

} // namespace quillora
