/*
 * Carries one request from its description to a processed result, as a coroutine that waits on
 * Qt's finished signal. The outcome is sorted into an oversized answer, an HTTP answer of whatever
 * status, or a transport failure, and then passes through the plugin, which judges the status and
 * body.
 */
#include "server/request_runner.h"

#include "foundation/network.h"
#include "platform/bounded_reply.h"
#include "server/logging.h"
#include "server/network_api.h"
#include "server/network_cookies.h"
#include "server/network_custom_plugin.h"

#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace quillora {

// api is held by value so that the coroutine keeps the request alive across the wait. A manager
// passed in must outlive the call; null selects the shared one.
QCoro::Task<NetworkResult> sendRequest(
    std::shared_ptr<const NetworkAPI> api, ProgressHandler progress, QNetworkAccessManager *network)
{
    QNetworkAccessManager &nam = network ? *network : sharedNetwork();
    PreparedServerRequest prepared = prepareRequest(*api);
    qCDebug(lcServer).noquote() << prepared.verb
                                << prepared.request.url().toString(QUrl::RemoveQuery);

    QNetworkReply *raw = nullptr;
    // deleteResource() takes no body, so a DELETE that has one goes through sendCustomRequest(),
    // as do POST and the other verbs.
    if (prepared.verb == "GET")
        raw = nam.get(prepared.request);
    else if (prepared.verb == "DELETE" && prepared.body.isEmpty())
        raw = nam.deleteResource(prepared.request);
    else
        raw = nam.sendCustomRequest(prepared.request, prepared.verb, prepared.body);
    // deleteLater() instead of delete, because the coroutine can resume inside the reply's own
    // finished signal, where deleting it at once would be unsafe.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        raw, [](QNetworkReply *r) { r->deleteLater(); });
    auto *bounded = new BoundedReply(raw, kMaxServerAnswerBytes);

    if (progress) {
        // The reply is also the context object, so the connection ends with it; the lambda holds
        // its own copy of progress.
        QObject::connect(
            raw, &QNetworkReply::uploadProgress, raw, [progress](qint64 sent, qint64 total) {
                // Qt reports -1 for an unknown total, and 0 would divide by zero. 50 of 200 bytes
                // gives 0.25.
                if (total > 0)
                    progress(double(sent) / double(total));
            });
    }

    // The reply's signal, not QCoro's reply awaiter: that one lives in a library of its own that
    // a command would load for it alone.
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);

    NetworkResult result;
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before the status, since an oversized answer can have a valid status too and would
    // pass for a complete one.
    if (bounded->overCap()) {
        qCInfo(lcServer) << "answer larger than" << kMaxServerAnswerBytes << "bytes, dropped";
        // Our own text already: it reaches the user as it is, not as a transport fault of Qt's.
        NetworkFailure failure;
        failure.kind = NetworkFailure::Kind::Underlying;
        failure.description = BoundedReply::overCapText(kMaxServerAnswerBytes);
        failure.error = BaseError {failure.description, std::nullopt};
        result = std::move(failure);
    } else if (status.isValid()) {
        // A 404 or 500 arrives here as well: Qt sets an error for it, yet the status is valid, so
        // its body is kept for process().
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
        failure.description = raw->errorString();
        // Qt ends a transfer time-out by aborting the reply, which shows as this error; its own
        // text would speak of a cancelled operation.
        if (raw->error() == QNetworkReply::OperationCanceledError)
            failure.description = QStringLiteral("The request timed out.");
        qCDebug(lcServer) << "transport failure" << raw->error();
        result = std::move(failure);
    }
    co_return NetworkCustomPlugin::process(std::move(result), NetworkCookies::shared());
}

} // namespace quillora
