#pragma once

#include "modelapi/chat_message.h"
#include "modelapi/json_io.h"

#include <initializer_list>
#include <type_traits>

namespace quillora::jsonio {

// A body is read under its field names; a body written for the wire has them in snake_case.
// This copies each wire-form member under its field name when the field name is missing.
[[nodiscard]] QJsonObject withCodingKeys(const QJsonObject &object,
                                         std::initializer_list<const char *> codingKeys);

[[nodiscard]] QJsonArray messagesToJson(const QList<ChatMessage> &messages);
[[nodiscard]] QStringList requireStringList(const QJsonObject &o, const QString &key);
[[nodiscard]] QMap<QString, qint64> requireIntMap(const QJsonObject &o, const QString &key);

// The sampling members the chat, vision and completion bodies share: temperature, topP, n,
// stream, stop, maxTokens, the penalties, logitBias and user. A number that is not finite is
// refused before anything is written; empty stops and logit bias and absent members are left
// out. maxTokens is left out when absent in the chat bodies and always written in the
// completion body, where it is no optional.
template<class Body>
void writeSampling(QJsonObject &o, const Body &b, KeyStyle style)
{
    requireFinite(b.temperature, "temperature");
    requireFinite(b.topP, "topP");
    requireFinite(b.presencePenalty, "presencePenalty");
    requireFinite(b.frequencyPenalty, "frequencyPenalty");
    o.insert(QStringLiteral("temperature"), b.temperature);
    o.insert(key(style, "topP"), b.topP);
    o.insert(QStringLiteral("n"), b.n);
    o.insert(QStringLiteral("stream"), b.stream);
    if (!b.stops.isEmpty())
        o.insert(QStringLiteral("stop"), fromStringList(b.stops));
    if constexpr (std::is_same_v<decltype(Body::maxTokens), qint64>) {
        o.insert(key(style, "maxTokens"), b.maxTokens);
    } else {
        if (b.maxTokens)
            o.insert(key(style, "maxTokens"), *b.maxTokens);
    }
    o.insert(key(style, "presencePenalty"), b.presencePenalty);
    o.insert(key(style, "frequencyPenalty"), b.frequencyPenalty);
    if (!b.logitBias.isEmpty())
        o.insert(key(style, "logitBias"), fromIntMap(b.logitBias));
    if (b.user)
        o.insert(QStringLiteral("user"), *b.user);
}

// The same members of a chat or vision body, read in this order after the messages.
template<class Body>
void readChatSampling(const QJsonObject &o, Body &b)
{
    b.temperature = requireDouble(o, QStringLiteral("temperature"));
    b.topP = requireDouble(o, QStringLiteral("topP"));
    b.n = requireInt(o, QStringLiteral("n"));
    b.stream = requireBool(o, QStringLiteral("stream"));
    b.stops = optionalStringList(o, QStringLiteral("stop")).value_or(QStringList());
    b.maxTokens = optionalInt(o, QStringLiteral("maxTokens"));
    b.presencePenalty = requireDouble(o, QStringLiteral("presencePenalty"));
    b.frequencyPenalty = requireDouble(o, QStringLiteral("frequencyPenalty"));
    b.logitBias = optionalIntMap(o, QStringLiteral("logitBias")).value_or(QMap<QString, qint64>());
    b.user = optionalString(o, QStringLiteral("user"));
}

} // namespace quillora::jsonio
