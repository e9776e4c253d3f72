#pragma once

#include "modelapi/json_io.h"
#include "modelapi/usage.h"

#include "json/decoding_error.h"
#include "json/strict_codec.h"
#include <type_traits>

// The one reading path of the answer records of the chat, completion and vision endpoints
// (their field descriptions, read strictly), and the writers of the members they share.
namespace quillora::jsonio {

// One answer record from the bytes of an answer or a stream event, keys as the peer sends them
// (KeyForm::Wire), or from a record's stored form. Throws JsonReadError naming the key.
template<class T>
[[nodiscard]] T readAnswer(QByteArrayView bytes, json::KeyForm form = json::KeyForm::Wire)
{
    try {
        return json::decodeStrict<T>(bytes, form);
    } catch (const json::DecodingError &error) {
        throw readError(error);
    }
}

// A record object in the stored form (field names as keys), read by the same path.
template<class T> [[nodiscard]] T readStored(const QJsonObject &object)
{
    return readAnswer<T>(compact(object), json::KeyForm::Stored);
}

template<class Answer>
[[nodiscard]] QJsonObject answerHeadToJson(const Answer &answer, KeyStyle style)
{
    QJsonArray list;
    for (const auto &c : answer.choices) {
        if constexpr (requires { c.toJson(style); })
            list.append(c.toJson(style));
        else
            list.append(c.toJson());
    }
    QJsonObject o {{QStringLiteral("id"), answer.id}, {QStringLiteral("object"), answer.object},
        {QStringLiteral("created"), epochSeconds(answer.created)},
        {QStringLiteral("model"), answer.model}, {QStringLiteral("choices"), list}};
    if constexpr (std::is_same_v<decltype(answer.usage), Usage>) {
        o.insert(QStringLiteral("usage"), answer.usage.toJson(style));
    } else {
        if (answer.usage)
            o.insert(QStringLiteral("usage"), answer.usage->toJson(style));
    }
    return o;
}

// The members a chat choice and a vision choice have after their message.
template<class Choice> void writeChoiceTail(QJsonObject &o, const Choice &c)
{
    if (c.finishReason)
        o.insert(QStringLiteral("finishReason"), *c.finishReason);
    if (c.text)
        o.insert(QStringLiteral("text"), *c.text);
    if (c.finish_reason)
        o.insert(QStringLiteral("finish_reason"), *c.finish_reason);
    if (c.logprobs)
        o.insert(QStringLiteral("logprobs"), *c.logprobs);
}

} // namespace quillora::jsonio
