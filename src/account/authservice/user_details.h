#pragma once

#include "account/authservice/auth_service_error.h"

#include <QJsonValue>
#include <QString>

namespace quillora {

// The service's answer to a user lookup by e-mail address; every member is required.
struct HankoUserDetailsResponse
{
    QString id;
    bool verified = false;
    QString emailID;
    bool hasWebauthnCredential = false;

    static AuthResult<HankoUserDetailsResponse> fromJson(const QJsonValue &value);
};

} // namespace quillora
