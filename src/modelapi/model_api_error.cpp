/*
 * Turns failures of a model API call into one error type that carries a readable message. JSON
 * error bodies are matched against four known shapes in readErrorBody, and errorBodyText picks the
 * sentence from whichever shape matched. The ModelApiError factories pair a Kind with text that
 * tr() looks up when the error is created, not when it is displayed. Both httpStatus and errorBody
 * keep the parsed body in the error, and requestHandlerError maps an error back to the narrower
 * RequestHandlerError where one exists.
 */
#include "modelapi/model_api_error.h"

#include "modelapi/answer_fields.h"

#include "json/lone_surrogates.h"
#include "json/strict_decoder.h"
#include <QNetworkReply>

namespace quillora {

using namespace jsonio;

namespace {

// The object read as the record, or nothing when it has not the record's shape.
template<class T> std::optional<T> attempt(const QJsonObject &object)
{
    // Only a shape mismatch becomes nullopt; other exceptions pass through to the caller.
    try {
        return readStored<T>(object);
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

} // namespace

std::optional<APIError> APIError::tryRead(const QJsonObject &o)
{
    return attempt<APIError>(o);
}

std::optional<APIErrorResponse> APIErrorResponse::tryRead(const QJsonObject &o)
{
    const QJsonValue inner = o.value(QLatin1String("error"));
    // A missing key gives an undefined value, which fails this test just as an error given as
    // plain text does.
    if (!inner.isObject())
        return std::nullopt;
    if (auto error = APIError::tryRead(inner.toObject()))
        return APIErrorResponse {*error};
    return std::nullopt;
}

std::optional<QuilloraAPIError> QuilloraAPIError::tryRead(const QJsonObject &o)
{
    // The keys count by presence alone, even when their value is null. error and data are optional
    // members, so this test is what turns away an object with none of the four keys before the
    // read.
    const bool carriesOne = o.contains(QLatin1String("success"))
        || o.contains(QLatin1String("status")) || o.contains(QLatin1String("error"))
        || o.contains(QLatin1String("data"));
    if (!carriesOne)
        return std::nullopt;
    return attempt<QuilloraAPIError>(o);
}

QString QuilloraAPIError::text() const
{
    const QString e = error.value_or(QString());
    // An empty error counts as absent: error "" with data "quota" gives "quota". With neither, the
    // text is empty.
    return e.isEmpty() ? data.value_or(QString()) : e;
}

std::optional<API2DAPIError> API2DAPIError::tryRead(const QJsonObject &o)
{
    return attempt<API2DAPIError>(o);
}

namespace {

// An error body is read whole: a half of a surrogate pair alone in it shows as U+FFFD.
QJsonValue withLoneSurrogatesReplaced(const QJsonValue &value)
{
    if (value.isString()) {
        QString text = value.toString();
        // text is a copy edited in place; the original value is returned when nothing was
        // replaced.
        return json::replaceLoneSurrogates(text) ? QJsonValue(text) : value;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = withLoneSurrogatesReplaced(array.at(i));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        // Only values are rewritten; object keys stay as they were.
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = withLoneSurrogatesReplaced(it.value());
        return object;
    }
    return value;
}

} // namespace

ErrorBody readErrorBody(const QJsonObject &original)
{
    const QJsonObject object = withLoneSurrogatesReplaced(original).toObject();
    // Order matters, as the first shape that fits wins. The wrapped form has to come before
    // QuilloraAPIError, whose key test an object with "error" passes too. {"error": "quota"} fails
    // the first reader, which needs an object there, and goes on to the later ones.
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
    // std::visit needs a call operator for each alternative, so a new error shape does not compile
    // until it is handled here.
    struct Visitor
    {
        QString operator()(std::monostate) const { return {}; }
        QString operator()(const APIErrorResponse &e) const { return e.error.message; }
        QString operator()(const APIError &e) const { return e.message; }
        QString operator()(const QuilloraAPIError &e) const { return e.text(); }
        QString operator()(const API2DAPIError &e) const { return e.message; }
    };
    return std::visit(Visitor {}, body);
}

// m_what is made from m_message because message has already been moved from; this relies on
// m_message being declared before m_what, since members are initialised in declaration order.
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
        return ModelApiError(Kind::InvalidUrl, tr("无法生成请求地址"));
    case RequestHandlerError::responseBodyMissing:
        break;
    }
    return ModelApiError(Kind::BodyMissing, tr("服务器没有返回内容"));
}

ModelApiError ModelApiError::cancelled()
{
    return ModelApiError(Kind::Cancelled, tr("回复取消"));
}

ModelApiError ModelApiError::timedOut(bool overall)
{
    // Both cases share one Kind, so only the text tells an answer that took too long overall from
    // a server that stayed silent.
    return ModelApiError(Kind::Timeout,
        overall ? tr("回答用时过长，请求超时") : tr("服务器长时间没有回应，请求超时"));
}

ModelApiError ModelApiError::network(int code)
{
    QString text;
    // code carries a QNetworkReply::NetworkError as an int. The number itself shows only in the
    // default text, as the error does not store it.
    switch (QNetworkReply::NetworkError(code)) {
    case QNetworkReply::ConnectionRefusedError:
        text = tr("服务器拒绝连接");
        break;
    case QNetworkReply::RemoteHostClosedError:
        text = tr("服务器提前关闭了连接");
        break;
    case QNetworkReply::HostNotFoundError:
        text = tr("找不到服务器");
        break;
    case QNetworkReply::TimeoutError:
        text = tr("连接服务器超时");
        break;
    case QNetworkReply::OperationCanceledError:
        text = tr("请求被中止");
        break;
    case QNetworkReply::SslHandshakeFailedError:
        text = tr("无法建立安全连接（证书或加密握手失败）");
        break;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        text = tr("网络暂时不可用");
        break;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        text = tr("服务器要求转到别处，已拒绝");
        break;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        text = tr("无法通过代理服务器连接");
        break;
    case QNetworkReply::ProxyAuthenticationRequiredError:
        text = tr("代理服务器需要身份验证");
        break;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        text = tr("服务器的回答不符合 HTTP 协议");
        break;
    default:
        text = tr("网络错误（代码 %1）").arg(code);
        break;
    }
    return ModelApiError(Kind::Network, text);
}

ModelApiError ModelApiError::redirectRefused(int status)
{
    // Going through httpStatus keeps the status and gives Kind::HttpStatus, whereas network()
    // reports its redirect errors as Kind::Network. The non-empty text prevents the general HTTP
    // wording.
    return httpStatus(status, tr("服务器要求转到别处，已拒绝"), {});
}

ModelApiError ModelApiError::noRelayHost()
{
    return ModelApiError(Kind::InvalidUrl, tr("未配置中转服务器地址"));
}

ModelApiError ModelApiError::hostRefused(bool relay, bool insecure)
{
    // Tested first, so the more specific message wins; relay changes only the wording, and the
    // Kind is InvalidUrl either way.
    if (insecure)
        return ModelApiError(Kind::InvalidUrl,
            relay ? tr("中转服务器地址不安全：只有本机地址可以使用 http，请使用 https")
                  : tr("自定义服务器地址不安全：只有本机地址可以使用 http，请使用 https"));
    return ModelApiError(
        Kind::InvalidUrl, relay ? tr("中转服务器地址无效") : tr("自定义服务器地址无效"));
}

ModelApiError ModelApiError::cutOffInsideEvent()
{
    return ModelApiError(Kind::IncompleteStream, tr("回答在中途被截断"));
}

ModelApiError ModelApiError::missingEndMarker()
{
    return ModelApiError(Kind::IncompleteStream, tr("回答缺少结束标记，可能不完整"));
}

ModelApiError ModelApiError::emptyAnswer()
{
    return ModelApiError(Kind::NoValue, tr("回答为空"));
}

ModelApiError ModelApiError::missingValue(const QString &key)
{
    // Without a key the second message would end in empty quotation marks.
    if (key.isEmpty())
        return ModelApiError(Kind::NoValue, tr("回答中没有所需的结果"));
    return ModelApiError(Kind::NoValue, tr("回答中没有所需的结果：缺少“%1”").arg(key));
}

ModelApiError ModelApiError::invalidBoundary()
{
    return ModelApiError(Kind::InvalidValue, tr("请求正文的分隔符无效，无法发送"));
}

ModelApiError ModelApiError::unreadableAnswer(const QString &excerpt)
{
    return ModelApiError(Kind::NoValue, tr("无法读取的回答：%1").arg(excerpt));
}

ModelApiError ModelApiError::eventTooLarge(qsizetype capBytes)
{
    // Integer division rounds down: 8388608 bytes shows as 8, and 1.5 MiB as 1.
    return ModelApiError(Kind::TooLarge,
        tr("回答中的一条消息超过 %1 MiB，已停止接收").arg(capBytes / (1024 * 1024)));
}

ModelApiError ModelApiError::notFinite(const char *parameter)
{
    return ModelApiError(
        Kind::InvalidValue, tr("参数 %1 不是有限的数，无法发送").arg(QLatin1String(parameter)));
}

ModelApiError ModelApiError::httpStatus(int status, QString text, ErrorBody body)
{
    // The caller's text wins; without one, a status of 503 is shown as "HTTP 503" in the general
    // sentence.
    if (text.isEmpty())
        text = tr("服务器返回错误（HTTP %1）").arg(status);
    return ModelApiError(Kind::HttpStatus, std::move(text), status, std::move(body));
}

ModelApiError ModelApiError::errorBody(ErrorBody body)
{
    // The text must be taken before body is moved into the error below.
    QString text = errorBodyText(body);
    if (text.isEmpty())
        text = tr("服务器返回了错误");
    // The status is 0 because this factory is given none.
    return ModelApiError(Kind::ErrorBody, std::move(text), 0, std::move(body));
}

std::optional<RequestHandlerError> ModelApiError::requestHandlerError() const
{
    // Covers noRelayHost and hostRefused as well, since they use InvalidUrl too.
    if (m_kind == Kind::InvalidUrl)
        return RequestHandlerError::invalidURLGenerated;
    if (m_kind == Kind::BodyMissing)
        return RequestHandlerError::responseBodyMissing;
    return std::nullopt;
}

} // namespace quillora
