#pragma once

#include "modelapi/json_io.h"
#include "modelapi/usage.h"

#include <type_traits>

// Readers and writers of the members the answer records of the chat, completion and vision
// endpoints have in common, so the three read and write them alike.
namespace quillora::jsonio {

// id, object, created, model, the choices and the usage: optional in chat and completion
// answers, always there in vision answers. Read in this order, so the first fault found is
// the one reported.
template<class Answer>
void readAnswerHead(const QJsonObject &o, Answer &answer)
{
    using Choice = typename decltype(answer.choices)::value_type;
    answer.id = requireString(o, QStringLiteral("id"));
    answer.object = requireString(o, QStringLiteral("object"));
    answer.created = requireEpochSeconds(o, QStringLiteral("created"));
    answer.model = requireString(o, QStringLiteral("model"));
    answer.choices = requireRecords<Choice>(o, QStringLiteral("choices"));
    if constexpr (std::is_same_v<decltype(answer.usage), Usage>) {
        answer.usage = Usage::fromJson(requireObject(o, QStringLiteral("usage")));
    } else {
        if (const auto u = optionalObject(o, QStringLiteral("usage")))
            answer.usage = Usage::fromJson(*u);
    }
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
    QJsonObject o{{QStringLiteral("id"), answer.id},
                  {QStringLiteral("object"), answer.object},
                  {QStringLiteral("created"), epochSeconds(answer.created)},
                  {QStringLiteral("model"), answer.model},
                  {QStringLiteral("choices"), list}};
    if constexpr (std::is_same_v<decltype(answer.usage), Usage>) {
        o.insert(QStringLiteral("usage"), answer.usage.toJson(style));
    } else {
        if (answer.usage)
            o.insert(QStringLiteral("usage"), answer.usage->toJson(style));
    }
    return o;
}

// The members a chat choice and a vision choice have after their message.
template<class Choice>
void readChoiceTail(const QJsonObject &o, Choice &c)
{
    c.finishReason = optionalString(o, QStringLiteral("finishReason"));
    c.text = optionalString(o, QStringLiteral("text"));
    c.finish_reason = optionalString(o, QStringLiteral("finish_reason"));
    c.logprobs = optionalInt(o, QStringLiteral("logprobs"));
}

template<class Choice>
void writeChoiceTail(QJsonObject &o, const Choice &c)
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
