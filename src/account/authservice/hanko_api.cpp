/*
 * Sends the authentication service's calls and turns each answer into a record or an
 * AuthServiceError. Each operation builds a JSON body, awaits post() and returns at once if that
 * reports a failure; otherwise handleResponse() judges the status and reads the body with the
 * reader of that record. post() deals with the time limit, the size cap and answers without an
 * HTTP status. It keeps the reply inside its Answer, because the passcode finish still needs it
 * afterwards to find the session token.
 */
#include "account/authservice/hanko_api.h"

#include "account/authservice/token_extractor.h"
#include "platform/bounded_reply.h"
#include "server/strict_json.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace quillora {

namespace {

// The client remembers nothing between calls, cookies included.
class ForgetfulCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    // Returning false tells the manager that nothing was stored, so no later request carries a
    // cookie from an earlier answer. The headers of the reply itself stay readable.
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// Joins without a doubled slash: a base path of "/v1/" or "/v1" with "/users" gives "/v1/users",
// and an empty one gives "/users". The added path must begin with a slash.
QUrl appendingPath(QUrl base, const QString &path)
{
    QString basePath = base.path();
    if (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    base.setPath(basePath + path);
    return base;
}

// A body of text members, the empty text included.
QJsonObject textBody(std::initializer_list<std::pair<const char *, QString>> members)
{
    QJsonObject body;
    for (const auto &[key, value] : members)
        body.insert(QString::fromLatin1(key), value);
    return body;
}

// Gives the strict reader the shape handleResponse() expects. That reader yields no reason for a
// refusal, so the error text is fixed.
AuthResult<HankoCreateUserResponse> readUser(const QJsonValue &json)
{
    if (auto record = HankoCreateUserResponse::fromJsonStrict(json))
        return std::move(*record);
    return AuthServiceError::decoding(QStringLiteral("not a user record"));
}

} // namespace

// An empty body does not parse either and ends as a decoding error, whatever the status was.
AuthResult<QJsonValue> parseAuthBody(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return AuthServiceError::decoding(QStringLiteral("not JSON: ") + error.errorString());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

AuthResult<HankoAPIError> HankoAPIError::fromJson(const QJsonValue &value)
{
    StrictReader reader(value);
    // The braces make the reads run in order, code and then message. The reader notes a failed
    // read instead of stopping, so ok() can be asked only after both, and the half-filled record
    // is then dropped.
    HankoAPIError error {reader.integer("code"), reader.text("message")};
    if (!reader.ok())
        return AuthServiceError::decoding(reader.error());
    return error;
}

HankoAPI::HankoAPI(QUrl baseURL, QNetworkAccessManager *manager)
    : m_baseURL(std::move(baseURL))
    , m_manager(manager)
{
    // A manager passed in is not owned and has to outlive the client; one made here is held by
    // m_ownManager and goes with it.
    if (!m_manager) {
        m_ownManager = std::make_unique<QNetworkAccessManager>();
        m_ownManager->setCookieJar(new ForgetfulCookieJar(m_ownManager.get()));
        m_manager = m_ownManager.get();
    }
}

// Defined here, where QNetworkAccessManager is a complete type; the header only declares it, and
// the unique_ptr needs the full type to delete it.
HankoAPI::~HankoAPI() = default;

// Answers either with failure set or with a status and a body, so callers must check failure
// before they use the rest.
QCoro::Task<HankoAPI::Answer> HankoAPI::post(
    const char *path, const QJsonObject &body, std::optional<QString> token)
{
    QNetworkRequest request(appendingPath(m_baseURL, QString::fromLatin1(path)));
    request.setTransferTimeout(transferTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Calls without a token, such as createUser(), send no Authorization header.
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    QNetworkReply *raw
        = m_manager->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    Answer answer;
    // From here each return path releases the reply. It uses deleteLater() since the coroutine may
    // be resumed from within a signal of that reply.
    answer.reply = {raw, [](QNetworkReply *r) { r->deleteLater(); }};
    // Attached before the wait so that the cap of 1024 * 1024 = 1,048,576 bytes applies while data
    // arrives, not after it has all been held in memory.
    auto *bounded = new BoundedReply(raw, maxAnswerBytes);
    if (!raw->isFinished())
        co_await raw;
    // Looked at before the status: an answer that was cut off may well have come with a 200, and
    // its partial body must not be read as a record.
    if (bounded->overCap()) {
        answer.failure = AuthServiceError {AuthServiceError::Kind::Transport, {}, {},
            BoundedReply::overCapText(maxAnswerBytes), raw->error()};
        co_return answer;
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status decides, not raw->error(), because Qt also reports an error for statuses such as
    // 404. Those have a status and go on to be read as the service's error body; only an answer
    // without one fails here.
    if (!status.isValid()) {
        const bool transport = raw->error() != QNetworkReply::NoError;
        answer.failure = AuthServiceError {
            transport ? AuthServiceError::Kind::Transport : AuthServiceError::Kind::InvalidResponse,
            {}, {}, raw->errorString(), raw->error()};
        co_return answer;
    }
    answer.status = status.toInt();
    answer.body = bounded->takeBody();
    co_return answer;
}

QCoro::Task<AuthResult<HankoCreateUserResponse>> HankoAPI::createUser(QString email)
{
    const QJsonObject body = textBody({{"email", email}});
    auto answer = co_await post("/users", body);
    if (answer.failure)
        co_return *answer.failure;
    co_return handleResponse<HankoCreateUserResponse>(answer.status, answer.body, &readUser);
}

QCoro::Task<AuthResult<HankoUserDetailsResponse>> HankoAPI::getUserDetails(QString email)
{
    const QJsonObject body = textBody({{"email", email}});
    auto answer = co_await post("/user", body);
    if (answer.failure)
        co_return *answer.failure;
    co_return handleResponse<HankoUserDetailsResponse>(
        answer.status, answer.body, &HankoUserDetailsResponse::fromJson);
}

QCoro::Task<AuthResult<HankoInitializePasscodeLoginResponse>> HankoAPI::initializePasscodeLogin(
    QString userID)
{
    const QJsonObject body = textBody({{"user_id", userID}});
    auto answer = co_await post("/passcode/login/initialize", body);
    if (answer.failure)
        co_return *answer.failure;
    co_return handleResponse<HankoInitializePasscodeLoginResponse>(
        answer.status, answer.body, &HankoInitializePasscodeLoginResponse::fromJson);
}

QCoro::Task<AuthResult<HankoPasscodeLogin>> HankoAPI::finalizePasscodeLogin(
    QString id, QString code)
{
    const QJsonObject body = textBody({{"id", id}, {"code", code}});
    auto answer = co_await post("/passcode/login/finalize", body);
    if (answer.failure)
        co_return *answer.failure;
    auto response = handleResponse<HankoFinalizePasscodeLoginResponse>(
        answer.status, answer.body, &HankoFinalizePasscodeLoginResponse::fromJson);
    // A refused or unreadable finish returns before any token is looked for.
    if (!response)
        co_return response.error;
    // The extractor needs the reply alive, which holds because answer owns it until this coroutine
    // ends.
    const auto extractor = TokenExtractor::fromReply(answer.reply.get(), true);
    if (!extractor)
        co_return AuthServiceError::of(AuthServiceError::Kind::InvalidResponseType);
    auto token = extractor->extract();
    if (!token)
        co_return AuthServiceError::of(AuthServiceError::Kind::NoJwt);
    co_return HankoPasscodeLogin {std::move(*response.value), std::move(*token)};
}

QCoro::Task<AuthResult<HankoInitializeWebauthnRegistrationResponse>>
HankoAPI::initializeWebauthnRegistration(
    QString token, HankoInitializeWebauthnRegistrationRequest request)
{
    // post() takes the body by reference. The temporary from toJson() lives until the whole
    // co_await expression is done, so it outlasts the suspension.
    auto answer = co_await post("/webauthn/registration/initialize", request.toJson(), token);
    if (answer.failure)
        co_return *answer.failure;
    co_return handleResponse<HankoInitializeWebauthnRegistrationResponse>(
        answer.status, answer.body, &HankoInitializeWebauthnRegistrationResponse::fromJson);
}

QCoro::Task<AuthResult<HankoFinalizeWebauthnRegistrationResponse>>
HankoAPI::finalizeWebauthnRegistration(
    QString token, HankoFinalizeWebauthnRegistrationRequest request)
{
    auto answer = co_await post("/webauthn/registration/finalize", request.toJson(), token);
    if (answer.failure)
        co_return *answer.failure;
    co_return handleResponse<HankoFinalizeWebauthnRegistrationResponse>(
        answer.status, answer.body, &HankoFinalizeWebauthnRegistrationResponse::fromJson);
}

} // namespace quillora
