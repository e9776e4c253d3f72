#pragma once

#include <QNetworkReply>
#include <QString>
#include <optional>

namespace quillora {

// Why a call of the authentication service failed. Callers that show an error word it themselves.
struct AuthServiceError
{
    enum class Kind {
        HttpError, // a status other than 200 with a valid error body: code, message
        InvalidResponse, // the answer was no HTTP answer
        InvalidResponseType, // the token could not be looked for: no HTTP answer
        NoJwt, // the passcode finish carried no session token
        Decoding, // a body that is not the expected record: detail says where
        Transport, // the request did not complete: network, detail
    };

    Kind kind = Kind::Transport;
    std::optional<qint64> code;
    std::optional<QString> message;
    QString detail;
    QNetworkReply::NetworkError network = QNetworkReply::NoError;

    static AuthServiceError of(Kind kind) { return {kind, {}, {}, {}, QNetworkReply::NoError}; }
    static AuthServiceError decoding(QString detail)
    {
        return {Kind::Decoding, {}, {}, std::move(detail), QNetworkReply::NoError};
    }
};

// A value or the error that kept it from the caller.
template<class T> struct AuthResult
{
    std::optional<T> value;
    AuthServiceError error;

    AuthResult() = default;
    AuthResult(T v)
        : value(std::move(v))
    {
    }
    AuthResult(AuthServiceError e)
        : error(std::move(e))
    {
    }

    [[nodiscard]] bool ok() const { return value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T &operator*() const { return *value; }
    const T *operator->() const { return &*value; }
};

} // namespace quillora
