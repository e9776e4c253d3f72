#pragma once

#include "account/authservice/auth_service_error.h"

#include <QJsonValue>
#include <QString>

namespace quillora {

// The service's answer to the start and to the finish of a passcode login. ttl is carried as
// sent, no unit attached.
struct HankoPasscodeLoginResponse
{
    QString id;
    qint64 ttl = 0;
    QString createdAt; // as the service writes it

    friend bool operator==(const HankoPasscodeLoginResponse &, const HankoPasscodeLoginResponse &)
        = default;
};

// Two answers of the same form, kept apart so neither is passed for the other.
struct HankoInitializePasscodeLoginResponse : HankoPasscodeLoginResponse
{
    static AuthResult<HankoInitializePasscodeLoginResponse> fromJson(const QJsonValue &value);
};

struct HankoFinalizePasscodeLoginResponse : HankoPasscodeLoginResponse
{
    static AuthResult<HankoFinalizePasscodeLoginResponse> fromJson(const QJsonValue &value);
};

} // namespace quillora
