/*
 * Turns the JSON answers to the start and the finish of a passcode login into typed records, both
 * by way of one template, so the two types read the same members and fail alike.
 */
#include "account/authservice/passcode_records.h"

#include "server/strict_json.h"

namespace quillora {

namespace {

template<class R> AuthResult<R> readPasscodeAnswer(const QJsonValue &value)
{
    StrictReader reader(value);
    R record;
    record.id = reader.text("id");
    record.ttl = reader.integer("ttl");
    record.createdAt = reader.text("created_at");
    // Asked once, after the last member: a half-filled record never leaves here.
    if (!reader.ok())
        return AuthServiceError::decoding(reader.error());
    return record;
}

} // namespace

AuthResult<HankoInitializePasscodeLoginResponse> HankoInitializePasscodeLoginResponse::fromJson(
    const QJsonValue &value)
{
    return readPasscodeAnswer<HankoInitializePasscodeLoginResponse>(value);
}

AuthResult<HankoFinalizePasscodeLoginResponse> HankoFinalizePasscodeLoginResponse::fromJson(
    const QJsonValue &value)
{
    return readPasscodeAnswer<HankoFinalizePasscodeLoginResponse>(value);
}

} // namespace quillora
