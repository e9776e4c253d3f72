#pragma once

#include "json/field.h"
#include <QCoreApplication>
#include <QJsonObject>
#include <QString>
#include <exception>
#include <optional>
#include <variant>

namespace quillora {

// The model API's own error object.
struct APIError
{
    QString message;
    std::optional<QString> type;
    std::optional<QString> param;
    std::optional<QString> code;

    // nullopt when the object has not this shape (message missing, a member of the wrong type).
    [[nodiscard]] static std::optional<APIError> tryRead(const QJsonObject &object);

    static constexpr auto fields = std::tuple {
        json::field("message", &APIError::message).require(),
        json::field("type", &APIError::type),
        json::field("param", &APIError::param),
        json::field("code", &APIError::code),
    };
};

// The model API's envelope {"error": {...}}.
struct APIErrorResponse
{
    APIError error;

    [[nodiscard]] static std::optional<APIErrorResponse> tryRead(const QJsonObject &object);
};

// The error body of the product's relay.
struct QuilloraAPIError
{
    std::optional<bool> success;
    std::optional<qint64> status;
    std::optional<QString> error;
    std::optional<QString> data;

    // An object counts only when it carries at least one of the four members: an empty object,
    // or any unrelated object, is no error body.
    [[nodiscard]] static std::optional<QuilloraAPIError> tryRead(const QJsonObject &object);
    // `error`, or `data` when `error` is empty.
    [[nodiscard]] QString text() const;

    static constexpr auto fields = std::tuple {
        json::field("success", &QuilloraAPIError::success),
        json::field("status", &QuilloraAPIError::status),
        json::field("error", &QuilloraAPIError::error),
        json::field("data", &QuilloraAPIError::data),
    };
};

// The error body of another relay service.
struct API2DAPIError
{
    QString message;
    std::optional<qint64> code;
    std::optional<QString> object;

    [[nodiscard]] static std::optional<API2DAPIError> tryRead(const QJsonObject &object);

    static constexpr auto fields = std::tuple {
        json::field("message", &API2DAPIError::message).require(),
        json::field("code", &API2DAPIError::code),
        json::field("object", &API2DAPIError::object),
    };
};

enum class RequestHandlerError { invalidURLGenerated, responseBodyMissing };

using ErrorBody
    = std::variant<std::monostate, APIErrorResponse, APIError, QuilloraAPIError, API2DAPIError>;

// Tries the error bodies in their order of precedence on one object (keys as the answer
// reader leaves them).
[[nodiscard]] ErrorBody readErrorBody(const QJsonObject &object);
// The text a user is shown for a body; empty for monostate.
[[nodiscard]] QString errorBodyText(const ErrorBody &body);

// Every failure of the model-API client. Callers switch on kind() and read the decoded error
// body, the HTTP status and the text to show.
class ModelApiError : public std::exception
{
    Q_DECLARE_TR_FUNCTIONS(ModelApiError)

public:
    enum class Kind {
        Cancelled, // stopped by the caller
        Timeout, // the server stayed silent for longer than the time limit
        Network, // connection, TLS, proxy or a broken transfer
        InvalidUrl, // no URL could be made (also a rejected custom host)
        BodyMissing, // a one-shot answer without a body
        InvalidValue, // a parameter that cannot be sent (a number that is not finite)
        HttpStatus, // a status outside 2xx; body() holds the error body when it had one
        ErrorBody, // a 2xx answer that is an error body
        PlainText, // an answer of plain text where JSON was expected
        IncompleteStream, // the body ended inside an event or without its end marker
        NoValue, // the answer held nothing of the expected type
        TooLarge, // one event of the answer grew past its cap
    };

    ModelApiError(Kind kind, QString message, int httpStatus = 0, ErrorBody body = {});

    [[nodiscard]] static ModelApiError fromRequestHandlerError(RequestHandlerError error);

    // The failures whose text is ours rather than the server's; every one reads in Chinese.
    [[nodiscard]] static ModelApiError cancelled();
    // `overall`: the whole exchange took too long; otherwise the server fell silent.
    [[nodiscard]] static ModelApiError timedOut(bool overall);
    // `code` is a QNetworkReply::NetworkError.
    [[nodiscard]] static ModelApiError network(int code);
    [[nodiscard]] static ModelApiError noRelayHost();
    [[nodiscard]] static ModelApiError hostRefused(bool relay, bool insecure);
    [[nodiscard]] static ModelApiError cutOffInsideEvent();
    [[nodiscard]] static ModelApiError missingEndMarker();
    [[nodiscard]] static ModelApiError emptyAnswer();
    // A whole answer of JSON that is no value of the expected type; `key` names what it lacks.
    [[nodiscard]] static ModelApiError missingValue(const QString &key);
    // Finished multipart bytes whose first line is no boundary.
    [[nodiscard]] static ModelApiError invalidBoundary();
    [[nodiscard]] static ModelApiError unreadableAnswer(const QString &excerpt);
    [[nodiscard]] static ModelApiError eventTooLarge(qsizetype capBytes);
    [[nodiscard]] static ModelApiError notFinite(const char *parameter);
    // A status outside 2xx; `text` is the server's own, when it gave one.
    [[nodiscard]] static ModelApiError httpStatus(int status, QString text, ErrorBody body);
    // A redirect answer (never followed): "服务器要求转到别处，已拒绝", whatever its body says.
    [[nodiscard]] static ModelApiError redirectRefused(int status);
    // A 2xx answer that is an error body; its own text, else ours.
    [[nodiscard]] static ModelApiError errorBody(ErrorBody body);

    [[nodiscard]] Kind kind() const { return m_kind; }
    // What to show the user.
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] int httpStatus() const { return m_httpStatus; }
    [[nodiscard]] const ErrorBody &body() const { return m_body; }
    [[nodiscard]] std::optional<RequestHandlerError> requestHandlerError() const;
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_message;
    int m_httpStatus;
    ErrorBody m_body;
    QByteArray m_what;
};

} // namespace quillora
