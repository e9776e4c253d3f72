/*
 * Sets up requests before they go out and sorts results when they come back. process rewords
 * transport failures, turns a status outside 200 to 299 into a failure, stores cookies, and
 * finally checks the body for an error code, so a result that leaves it as a response has passed
 * each step. The order matters, because cookies are taken only after the status check.
 */
#include "server/network_custom_plugin.h"

#include "server/logging.h"
#include "server/network_cookies.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QStringDecoder>

namespace quillora {

void NetworkCustomPlugin::prepare(QNetworkRequest &request, const RequestTask &task)
{
    request.setTransferTimeout(task.isUpload() ? uploadTimeoutMs : requestTimeoutMs);
}

QString NetworkCustomPlugin::transportMessage(const QString &description)
{
    // Platform wordings first, then the ones Qt uses for the same conditions.
    if (description.contains(QLatin1String("The Internet connection appears to be offline"))
        || description.contains(QLatin1String("Network unreachable"))
        || description.contains(QLatin1String("Network access is disabled")))
        return QStringLiteral("Please check your network");
    // The searches are case-sensitive substrings, and "not found" also covers Qt's "Host … not
    // found", where the host name stands in the middle.
    if (description.contains(QLatin1String("Could not connect to the server"))
        || description.contains(QLatin1String("Connection refused"))
        || description.contains(QLatin1String("not found")))
        return QStringLiteral("Unable to connect to the server!");
    // Qt's other texts are English and often carry the whole address (`Protocol "" is
    // unknown`, "Error transferring https://… - server replied: …"): they go to the log, the
    // user reads ours.
    qCInfo(lcServer).noquote() << "request failed:" << description;
    return QCoreApplication::translate("NetworkCustomPlugin", "网络请求失败");
}

NetworkResult NetworkCustomPlugin::process(NetworkResult result, NetworkCookies &cookies)
{
    if (auto *failure = std::get_if<NetworkFailure>(&result)) {
        // Other kinds of failure, and transport failures without a description, pass through
        // unchanged.
        if (failure->kind != NetworkFailure::Kind::Transport || failure->description.isEmpty())
            return result;
        NetworkFailure wrapped;
        wrapped.kind = NetworkFailure::Kind::Underlying;
        // The original wording stays in description, while error carries the text meant for the
        // user.
        wrapped.description = failure->description;
        wrapped.error = BaseError {transportMessage(failure->description), std::nullopt};
        return wrapped;
    }

    auto &response = std::get<NetworkResponse>(result);
    // Redirect-range answers count as failures too: a 304 becomes "Status code: 304", with the
    // response attached.
    if (response.statusCode < 200 || response.statusCode > 299) {
        NetworkFailure status;
        status.kind = NetworkFailure::Kind::Status;
        status.description = QStringLiteral("Status code: %1").arg(response.statusCode);
        status.response = response;
        return status;
    }
    // Done before the body is examined, so an answer with status 200 that carries an error code
    // still updates the cookies.
    cookies.captureCookies(response.headers, response.url);

    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(response.body);
    // A body that is not UTF-8 text or not a JSON object cannot carry an error code, so it stays a
    // success; a JSON array, for example, is returned as it is.
    if (utf8.hasError())
        return result;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return result;
    const NetworkErrorModel model = NetworkErrorModel::fromJson(doc.object());
    // A missing code or 0 means success. A code of 401 inside a 200 answer becomes an Underlying
    // failure, with an empty text if no message came.
    if (model.code && *model.code != 0) {
        NetworkFailure coded;
        coded.kind = NetworkFailure::Kind::Underlying;
        coded.error = BaseError {model.message.value_or(QString()), std::nullopt};
        coded.description = coded.error->message;
        return coded;
    }
    return result;
}

void CachePolicyPlugin::prepare(QNetworkRequest &request, const NetworkAPI &api)
{
    // Without a policy the attribute stays unset and Qt's default cache behaviour applies.
    if (const auto policy = api.cachePolicy())
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, *policy);
}

} // namespace quillora
