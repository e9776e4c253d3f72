#include "modelapi/model_api_error.h"

#include "modelapi/json_io.h"

namespace quillora {

using namespace jsonio;

namespace {

template<class F>
auto attempt(F &&f) -> std::optional<decltype(f())>
{
    try {
        return f();
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

} // namespace

std::optional<APIError> APIError::tryRead(const QJsonObject &o)
{
    return attempt([&] {
        return APIError{requireString(o, QStringLiteral("message")),
                        optionalString(o, QStringLiteral("type")),
                        optionalString(o, QStringLiteral("param")),
                        optionalString(o, QStringLiteral("code"))};
    });
}

std::optional<APIErrorResponse> APIErrorResponse::tryRead(const QJsonObject &o)
{
    const QJsonValue inner = o.value(QLatin1String("error"));
    if (!inner.isObject())
        return std::nullopt;
    if (auto error = APIError::tryRead(inner.toObject()))
        return APIErrorResponse{*error};
    return std::nullopt;
}

std::optional<QuilloraAPIError> QuilloraAPIError::tryRead(const QJsonObject &o)
{
    const bool carriesOne = o.contains(QLatin1String("success")) || o.contains(QLatin1String("status"))
                            || o.contains(QLatin1String("error")) || o.contains(QLatin1String("data"));
    if (!carriesOne)
        return std::nullopt;
    return attempt([&] {
        return QuilloraAPIError{optionalBool(o, QStringLiteral("success")),
                                optionalInt(o, QStringLiteral("status")),
                                optionalString(o, QStringLiteral("error")),
                                optionalString(o, QStringLiteral("data"))};
    });
}

QString QuilloraAPIError::text() const
{
    const QString e = error.value_or(QString());
    return e.isEmpty() ? data.value_or(QString()) : e;
}

std::optional<API2DAPIError> API2DAPIError::tryRead(const QJsonObject &o)
{
    return attempt([&] {
        return API2DAPIError{requireString(o, QStringLiteral("message")),
                             optionalInt(o, QStringLiteral("code")),
                             optionalString(o, QStringLiteral("object"))};
    });
}

ErrorBody readErrorBody(const QJsonObject &object)
{
    if (auto e = APIErrorResponse::tryRead(object))
        return *e;
    if (auto e = APIError::tryRead(object))
        return *e;
    if (auto e = QuilloraAPIError::tryRead(object))
        return *e;
    if (auto e = API2DAPIError::tryRead(object))
        return *e;
    return {};
}

QString errorBodyText(const ErrorBody &body)
{
    struct Visitor
    {
        QString operator()(std::monostate) const { return {}; }
        QString operator()(const APIErrorResponse &e) const { return e.error.message; }
        QString operator()(const APIError &e) const { return e.message; }
        QString operator()(const QuilloraAPIError &e) const { return e.text(); }
        QString operator()(const API2DAPIError &e) const { return e.message; }
    };
    return std::visit(Visitor{}, body);
}

ModelApiError::ModelApiError(Kind kind, QString message, int httpStatus, ErrorBody body)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_httpStatus(httpStatus)
    , m_body(std::move(body))
    , m_what(m_message.toUtf8())
{
}

ModelApiError ModelApiError::fromRequestHandlerError(RequestHandlerError error)
{
    switch (error) {
    case RequestHandlerError::invalidURLGenerated:
        return ModelApiError(Kind::InvalidUrl, QStringLiteral("invalid URL generated"));
    case RequestHandlerError::responseBodyMissing:
        break;
    }
    return ModelApiError(Kind::BodyMissing, QStringLiteral("response body missing"));
}

std::optional<RequestHandlerError> ModelApiError::requestHandlerError() const
{
    if (m_kind == Kind::InvalidUrl)
        return RequestHandlerError::invalidURLGenerated;
    if (m_kind == Kind::BodyMissing)
        return RequestHandlerError::responseBodyMissing;
    return std::nullopt;
}

} // namespace quillora
