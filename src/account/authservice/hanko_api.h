#pragma once

#include "account/authservice/auth_service_error.h"
#include "account/authservice/passcode_records.h"
#include "account/authservice/user_details.h"
#include "account/authservice/webauthn_registration_finish.h"
#include "account/authservice/webauthn_registration_start.h"
#include "server/main_user.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace quillora {

// The service's error body; both members required.
struct HankoAPIError
{
    qint64 code = 0;
    QString message;

    static AuthResult<HankoAPIError> fromJson(const QJsonValue &value);
};

// A passcode finish: the answer and the session token that came with it.
struct HankoPasscodeLogin
{
    HankoFinalizePasscodeLoginResponse response;
    QString token;
};

// Client of the authentication service's HTTP API. Holds nothing between calls: each operation
// sends one JSON POST under the base address and reads one answer. Only status 200 succeeds;
// any other status is read as the service's error body.
class HankoAPI
{
public:
    // Without a manager the client makes its own, whose cookie jar keeps nothing.
    explicit HankoAPI(QUrl baseURL, QNetworkAccessManager *manager = nullptr);
    ~HankoAPI();
    HankoAPI(const HankoAPI &) = delete;
    HankoAPI &operator=(const HankoAPI &) = delete;

    static constexpr int transferTimeoutMs = 60'000;
    // Its answers are small JSON records; a longer one is cut off as it arrives.
    static constexpr qint64 maxAnswerBytes = 1024 * 1024;

    [[nodiscard]] const QUrl &baseURL() const { return m_baseURL; }

    QCoro::Task<AuthResult<HankoCreateUserResponse>> createUser(QString email);
    QCoro::Task<AuthResult<HankoUserDetailsResponse>> getUserDetails(QString email);
    QCoro::Task<AuthResult<HankoInitializePasscodeLoginResponse>> initializePasscodeLogin(
        QString userID);
    // The status is looked at before the token: a refused finish is an httpError, not noJwt.
    QCoro::Task<AuthResult<HankoPasscodeLogin>> finalizePasscodeLogin(QString id, QString code);
    QCoro::Task<AuthResult<HankoInitializeWebauthnRegistrationResponse>>
    initializeWebauthnRegistration(
        QString token, HankoInitializeWebauthnRegistrationRequest request);
    QCoro::Task<AuthResult<HankoFinalizeWebauthnRegistrationResponse>> finalizeWebauthnRegistration(
        QString token, HankoFinalizeWebauthnRegistrationRequest request);

    // The answer's body read as R when the status is 200, else as the error body.
    template<class R, class Decode>
    static AuthResult<R> handleResponse(int status, const QByteArray &body, Decode decode);

private:
    struct Answer
    {
        std::optional<AuthServiceError> failure;
        int status = 0;
        QByteArray body;
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply {nullptr, nullptr};
    };
    QCoro::Task<Answer> post(
        const char *path, const QJsonObject &body, std::optional<QString> token = {});

    QUrl m_baseURL;
    QNetworkAccessManager *m_manager;
    std::unique_ptr<QNetworkAccessManager> m_ownManager;
};

// Reads a JSON document for a record decoder: text that is no JSON is a decoding error.
AuthResult<QJsonValue> parseAuthBody(const QByteArray &body);

template<class R, class Decode>
AuthResult<R> HankoAPI::handleResponse(int status, const QByteArray &body, Decode decode)
{
    const auto json = parseAuthBody(body);
    if (status == 200) {
        if (!json)
            return json.error;
        return decode(*json);
    }
    if (!json)
        return json.error;
    const auto error = HankoAPIError::fromJson(*json);
    if (!error)
        return error.error;
    return AuthServiceError {
        AuthServiceError::Kind::HttpError, error->code, error->message, {}, QNetworkReply::NoError};
}

} // namespace quillora
