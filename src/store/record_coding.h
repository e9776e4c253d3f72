#pragma once

#include "store/bot.h"
#include "store/bot_group.h"
#include "store/bot_type.h"
#include "store/user_chat_core_usage.h"
#include "store/user_chat_gpt_pair.h"
#include "store/user_common_word.h"
#include "store/wrapped_id.h"

#include "json/record.h"

namespace quillora {

// The records' own JSON form, as bot files keep it: a missing required key, a value of the
// wrong kind, an unknown API type or a malformed identifier is an error and gives no record.
// Absent optional fields may be missing or null. (json::decode<Bot>() is the lenient reading.)
[[nodiscard]] json::SuperJSONDecoder storedRecordDecoder();

// The value with every null member of every object left out: in the stored form a null is the
// same as a missing key (absent when optional, an error when required), which the strict
// decoder only does for containers.
[[nodiscard]] QJsonValue withoutNullMembers(const QJsonValue &value);

template<class R> [[nodiscard]] json::DecodeResult<R> decodeStoredRecord(const QJsonValue &value)
{
    return storedRecordDecoder().decode<R>(withoutNullMembers(value));
}

template<class R> [[nodiscard]] json::DecodeResult<R> decodeStoredRecord(const QByteArray &bytes)
{
    QString error;
    const std::optional<QJsonValue> top = json::SuperJSONDecoder::parseFragment(bytes, &error);
    if (!top)
        return storedRecordDecoder().decode<R>(bytes); // the decoder words the parse error
    return decodeStoredRecord<R>(*top);
}

} // namespace quillora
