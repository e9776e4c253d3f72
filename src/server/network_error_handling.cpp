/*
 * Turns a NetworkResult into calls of the caller's two handlers. An answer goes to onNext,
 * preceded by onError when its body carries a text "error"; a failure is reduced by errorOf() to
 * one BaseError and goes to onError alone. Both paths read bodies through bodyObject().
 */
#include "server/network_error_handling.h"

#include "server/logging.h"

#include <QCoreApplication>
#include <QJsonDocument>

namespace quillora {

std::optional<QJsonObject> bodyObject(const QByteArray &body)
{
    if (body.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Valid JSON that is not an object, such as [1], is refused like broken JSON.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

BaseError errorOf(const NetworkFailure &failure)
{
    // An Underlying failure without an error falls through to the steps below.
    if (failure.kind == NetworkFailure::Kind::Underlying && failure.error) {
        qCDebug(lcServer).noquote() << "❌报错:" << failure.error->message;
        return *failure.error;
    }
    if (failure.response) {
        if (const auto object = bodyObject(failure.response->body)) {
            std::optional<QString> message;
            std::optional<qint64> code;
            const QJsonValue codeValue = object->value(QLatin1String("code"));
            // Only whole numbers count as a code: 12.0 gives 12, while for 12.5 toInteger()
            // returns its default 0, the comparison fails and code stays empty.
            if (codeValue.isDouble() && codeValue.toDouble() == double(codeValue.toInteger()))
                code = codeValue.toInteger();
            if (object->value(QLatin1String("message")).isString())
                message = object->value(QLatin1String("message")).toString();
            // Must follow the "message" step: with "a" as message and "b" as error, this later
            // assignment leaves "b".
            if (object->value(QLatin1String("error")).isString())
                message = object->value(QLatin1String("error")).toString();
            qCDebug(lcServer).noquote() << "❌报错:" << message.value_or(QString()) << ", data: ("
                                        << object->size() << "members)";
            // Replaces any text found in the body, but only for a JSON object; a 404 with a plain
            // text body reaches the status branch and keeps its text.
            if (failure.response->statusCode == 404)
                message = QCoreApplication::translate("NetworkErrorHandling", "404 Not Found");
            BaseError error;
            error.message = message.value_or(
                QCoreApplication::translate("NetworkErrorHandling", "😭 出现错误"));
            if (code)
                error.name = QString::number(*code);
            return error;
        }
    }
    if (failure.kind == NetworkFailure::Kind::Status && failure.response) {
        // A body that is not UTF-8 still gives a message; broken sequences become U+FFFD.
        const QString text = QString::fromUtf8(failure.response->body);
        // The cut to 200 characters applies to the log alone; the returned message holds the whole
        // body.
        qCDebug(lcServer).noquote() << "statusCode Error:" << text.left(200);
        return BaseError {text, std::nullopt};
    }
    return BaseError {failure.description, std::nullopt};
}

void handleNetworkError(
    const NetworkResult &result, const ResponseHandler &onNext, const ErrorHandler &onError)
{
    if (const auto *response = std::get_if<NetworkResponse>(&result)) {
        if (const auto object = bodyObject(response->body); object && !object->isEmpty()
            && object->value(QLatin1String("error")).isString() && onError) {
            // Reported before onNext runs, so one result can call both handlers and callers must
            // not treat them as exclusive.
            onError(BaseError {object->value(QLatin1String("error")).toString(), std::nullopt});
        }
        if (onNext)
            onNext(*response);
        qCDebug(lcServer) << "answer" << response->statusCode << response->url.path();
        return;
    }
    // std::get cannot throw here, as the branch above has returned for the other alternative.
    const BaseError error = errorOf(std::get<NetworkFailure>(result));
    if (onError)
        onError(error);
}

} // namespace quillora
