/*
 * Reads the answer to a user lookup through one StrictReader and hands out the record only if the
 * reader is still ok after the last member.
 */
#include "account/authservice/user_details.h"

#include "server/strict_json.h"

namespace quillora {

AuthResult<HankoUserDetailsResponse> HankoUserDetailsResponse::fromJson(const QJsonValue &value)
{
    StrictReader reader(value);
    HankoUserDetailsResponse record;
    record.id = reader.text("id");
    record.verified = reader.boolean("verified");
    record.emailID = reader.text("email_id");
    record.hasWebauthnCredential = reader.boolean("has_webauthn_credential");
    if (!reader.ok())
        return AuthServiceError::decoding(reader.error());
    return record;
}

} // namespace quillora
