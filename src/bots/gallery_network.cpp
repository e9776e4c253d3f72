// The gallery calls run on the request layer; this file stays clear of the model-API headers,
// which declare names of their own that the request layer declares too.
#include "bots/gallery_network.h"

#include "bots/logging.h"
#include "foundation/deployment.h"
#include "foundation/network.h"
#include "platform/bounded_reply.h"
#include "server/network_cookies.h"
#include "server/network_custom_plugin.h"
#include "server/network_error_handling.h"
#include "server/network_result.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace quillora {

RequestTask NetworkAPICheckOpenGPTPrompt::task() const
{
    RequestTask t;
    t.kind = RequestTask::Kind::QueryParameters;
    t.parameters = QJsonObject {
        {QStringLiteral("batch"), QStringLiteral("1")}, {QStringLiteral("json"), json}};
    return t;
}

bool isAllowedGalleryUrl(const QUrl &url, bool allowLoopbackHttp)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme == QLatin1String("http") && allowLoopbackHttp) {
        const QHostAddress address(url.host());
        return url.host() == QLatin1String("localhost")
            || (!address.isNull() && address.isLoopback());
    }
    return false;
}

GalleryNetworkInteractor::Config GalleryNetworkInteractor::Config::fromDeployment()
{
    const Deployment &deployment = Deployment::current();
    const auto base = [](const QString &host) {
        // An unset host stays an empty URL, which the two fetching methods take as a reason to
        // send nothing.
        if (host.isEmpty())
            return QUrl();
        // A bare host name means https.
        return host.contains(QLatin1String("://")) ? QUrl(host)
                                                   : QUrl(QStringLiteral("https://") + host);
    };
    Config config;
    config.templateBase = base(deployment.staticWebHost);
    config.serviceBase = base(deployment.galleryServiceUrl);
    return config;
}

GalleryNetworkInteractor &GalleryNetworkInteractor::shared()
{
    // Created on the first call, which is when the deployment settings are read; a later change to
    // them does not reach this instance.
    static GalleryNetworkInteractor interactor;
    return interactor;
}

GalleryNetworkInteractor::GalleryNetworkInteractor(Config config)
    : m_config(std::move(config))
{
}

// Runs one call from start to end: prepare, check the address, send, wait, then turn the reply
// into a response or a failure. That result passes through the plugin and the error handler before
// the body is handed out.
QCoro::Task<std::optional<QByteArray>> GalleryNetworkInteractor::request(
    std::shared_ptr<const NetworkAPI> api)
{
    PreparedServerRequest prepared = prepareRequest(*api);
    const QUrl url = prepared.request.url();
    if (!isAllowedGalleryUrl(url, m_config.allowLoopbackHttp)) {
        // The query is left out of the log because it can carry the call's payload.
        qCInfo(lcBots).noquote() << "gallery request refused, not https:"
                                 << url.toString(QUrl::RemoveQuery);
        co_return std::nullopt;
    }
    prepared.request.setTransferTimeout(m_config.timeoutMs);
    // The address was checked once above; this policy keeps a redirect from stepping down from
    // https to http.
    prepared.request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    QNetworkAccessManager &nam = m_config.network ? *m_config.network : sharedNetwork();
    ++m_sent;
    QNetworkReply *raw = prepared.verb == "GET"
        ? nam.get(prepared.request)
        : nam.sendCustomRequest(prepared.request, prepared.verb, prepared.body);
    // The coroutine may resume from the reply's own finished signal, where deleting the reply at
    // once is not allowed, so deletion waits for the event loop.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        raw, [](QNetworkReply *r) { r->deleteLater(); });
    const qint64 cap = m_config.maxBodyBytes;
    // Set up before the coroutine first waits, so the cap already applies when the body starts to
    // arrive. The default cap is 4194304 bytes.
    auto *bounded = new BoundedReply(raw, cap);
    if (!raw->isFinished())
        co_await raw;

    // Tested before the status, so an oversized body gives no value even when the server answered
    // with success.
    if (bounded->overCap()) {
        qCInfo(lcBots).noquote() << "gallery:" << BoundedReply::overCapText(cap);
        co_return std::nullopt;
    }
    NetworkResult result;
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status code exists only when an HTTP answer came. A 404 is therefore a response at this
    // point and is left to the steps below, while a refused connection takes the other branch.
    if (status.isValid()) {
        NetworkResponse response;
        response.statusCode = status.toInt();
        response.body = bounded->takeBody();
        response.url = raw->url();
        for (const auto &pair : raw->rawHeaderPairs())
            response.headers.append({pair.first, pair.second});
        result = std::move(response);
    } else {
        NetworkFailure failure;
        failure.kind = NetworkFailure::Kind::Transport;
        // Qt ends a transfer that exceeds its time-out by aborting it, which shows up as a
        // cancelled operation. An oversized reply has already returned above and cannot be
        // mistaken for one.
        failure.description = raw->error() == QNetworkReply::OperationCanceledError
            ? QStringLiteral("The request timed out.")
            : raw->errorString();
        result = std::move(failure);
    }
    result = NetworkCustomPlugin::process(std::move(result), NetworkCookies::shared());

    std::optional<QByteArray> body;
    // The body is read straight after this call, so the code relies on the callbacks running
    // before handleNetworkError() returns.
    handleNetworkError(
        result, [&body](const NetworkResponse &response) { body = response.body; },
        [](const BaseError &error) {
            qCInfo(lcBots).noquote() << "gallery request failed:" << error.message;
        });
    // An answer that carried an error still went to onNext; only a failure has no response.
    if (std::holds_alternative<NetworkFailure>(result))
        co_return std::nullopt;
    co_return body;
}

QCoro::Task<QList<GPTListApp>> GalleryNetworkInteractor::fetchOpenGPTList()
{
    if (m_config.templateBase.isEmpty())
        co_return QList<GPTListApp>();
    const std::optional<QByteArray> body
        = co_await request(std::make_shared<NetworkAPIOpenGPTList>(m_config.templateBase));
    if (!body)
        co_return QList<GPTListApp>();
    // A body that does not parse gives the same empty list as a failed call, so the caller needs
    // no error path of its own.
    const std::optional<GPTList> list = GPTList::fromJsonText(*body);
    co_return list ? list->apps() : QList<GPTListApp>();
}

QCoro::Task<std::optional<GPTListAppJson>> GalleryNetworkInteractor::checkOpenGPTPrompt(
    const QString &appID)
{
    if (m_config.serviceBase.isEmpty())
        co_return std::nullopt;
    const std::optional<QByteArray> body = co_await request(
        std::make_shared<NetworkAPICheckOpenGPTPrompt>(m_config.serviceBase, appID));
    if (!body)
        co_return std::nullopt;
    const std::optional<GPTListResult> result = GPTListResult::fromJsonText(*body);
    // The record, its data and the json inside may each be absent, so they are tested from the
    // outside in before the last one is read.
    if (!result || !result->data || !result->data->json)
        co_return std::nullopt;
    co_return result->data->json;
}

} // namespace quillora
