#pragma once

#include "modelapi/chat_message.h"
#include "modelapi/json_io.h"

#include "json/compact_writer.h"
#include "json/field.h"
#include <tuple>
#include <type_traits>

namespace quillora::jsonio {

// The sampling members of the chat and vision bodies in their field tables: the lenient decoder
// takes the declared defaults, the strict reader requires what every written body carries.
template<class Body> constexpr auto chatSamplingFields()
{
    return std::tuple {
        json::field("temperature", &Body::temperature, 1.0).require(),
        json::field("topP", &Body::topP, 1.0).require(),
        json::field("n", &Body::n, qint64(1)).require(),
        json::field("stream", &Body::stream).require(),
        json::field("stop", &Body::stops),
        json::field("maxTokens", &Body::maxTokens),
        json::field("presencePenalty", &Body::presencePenalty).require(),
        json::field("frequencyPenalty", &Body::frequencyPenalty).require(),
        json::field("logitBias", &Body::logitBias),
        json::field("user", &Body::user),
    };
}

// Copies the member under the snake_case of the field name to the field name, unless the field
// name is there.
void copyWireKey(QJsonObject &out, const QJsonObject &object, const QString &field);

// A body is read under its field names; a body written for the wire has them in snake_case.
// This copies each wire-form member under its field name when the field name is missing.
template<class Body> [[nodiscard]] QJsonObject withCodingKeys(const QJsonObject &object)
{
    QJsonObject out = object;
    std::apply(
        [&](const auto &...field) {
            (copyWireKey(out, object, QString::fromLatin1(field.name)), ...);
        },
        Body::fields);
    return out;
}

[[nodiscard]] QJsonArray messagesToJson(const QList<ChatMessage> &messages);

// A body written straight to UTF-8: its small members as an object and its one large list
// (messages, prompts) element by element, left out when empty as the tree writers leave it.
template<class List, class WriteElement>
void writeWithList(json::CompactWriter &writer, const QJsonObject &small, QStringView key,
    const List &list, WriteElement writeElement)
{
    if (list.isEmpty()) {
        writer.object(small, {});
        return;
    }
    writer.object(small, {{key, [&](json::CompactWriter &w) {
                               w.beginArray();
                               for (const auto &element : list)
                                   writeElement(w, element);
                               w.endArray();
                           }}});
}

// The sampling members the chat, vision and completion bodies share: temperature, topP, n,
// stream, stop, maxTokens, the penalties, logitBias and user. A number that is not finite is
// refused before anything is written; empty stops and logit bias and absent members are left
// out. maxTokens is left out when absent in the chat bodies and always written in the
// completion body, where it is no optional.
template<class Body> void writeSampling(QJsonObject &o, const Body &b, KeyStyle style)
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

} // namespace quillora::jsonio
