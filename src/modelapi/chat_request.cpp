/*
 * Converts chat completion bodies to and from JSON and wraps a typed body in a request. For
 * ChatRequestBody, the tree writer and the direct UTF-8 writer share one helper for everything but
 * the messages, so a new member belongs in that helper to reach both. ChatRequestAzureBody has its
 * own writer, whose keys must match its field table for stored bodies to read back.
 */
#include "modelapi/chat_request.h"

#include "modelapi/answer_fields.h"

#include "json/record_decoders.h"
#include "json/strict_decoder.h"

namespace quillora {

using namespace jsonio;

QString functionCallName(ChatRequestBody::FunctionCall mode)
{
    return mode == ChatRequestBody::FunctionCall::none ? QStringLiteral("none")
                                                       : QStringLiteral("auto");
}

std::optional<ChatRequestBody::FunctionCall> functionCallFromName(const QString &name)
{
    if (name == QLatin1String("none"))
        return ChatRequestBody::FunctionCall::none;
    if (name == QLatin1String("auto"))
        return ChatRequestBody::FunctionCall::auto_;
    // Matching is exact and case-sensitive, so "None" or an empty name ends here.
    return std::nullopt;
}

QJsonObject ChatRequestBody::toJson(KeyStyle style) const
{
    QJsonObject o = membersBesideMessages(style);
    if (!messages.isEmpty())
        o.insert(QStringLiteral("messages"), messagesToJson(messages));
    return o;
}

void ChatRequestBody::writeJson(json::CompactWriter &writer, KeyStyle style) const
{
    writeWithList(writer, membersBesideMessages(style), u"messages", messages,
        [](json::CompactWriter &w, const ChatMessage &m) { m.writeJson(w); });
}

QJsonObject ChatRequestBody::membersBesideMessages(KeyStyle style) const
{
    QJsonObject o;
    writeSampling(o, *this, style);
    o.insert(QStringLiteral("model"), model);
    if (function_call)
        o.insert(QStringLiteral("function_call"), *function_call);
    // Only nullopt leaves the key out; a list that is present but empty is written as an empty
    // array.
    if (functions) {
        QJsonArray list;
        for (const ChatFunction &f : *functions)
            list.append(f.toJson());
        o.insert(QStringLiteral("functions"), list);
    }
    return o;
}

ChatRequestBody ChatRequestBody::fromJson(const QJsonObject &input)
{
    // The keys are converted first because the strict read looks members up by their field names.
    return readStored<ChatRequestBody>(withCodingKeys<ChatRequestBody>(input));
}

QJsonObject ChatRequestAzureBody::toJson() const
{
    // All four checks come before the object is built, since JSON has no form for NaN or infinity.
    requireFinite(temperature, "temperature");
    requireFinite(top_p, "top_p");
    requireFinite(presence_penalty, "presence_penalty");
    requireFinite(frequency_penalty, "frequency_penalty");
    QJsonObject o;
    if (messages)
        o.insert(QStringLiteral("messages"), messagesToJson(*messages));
    // From here only max_tokens is conditional; the other keys are marked as required in the field
    // table, so leaving one out would make the written body unreadable by fromJson.
    o.insert(QStringLiteral("temperature"), temperature);
    o.insert(QStringLiteral("top_p"), top_p);
    o.insert(QStringLiteral("n"), n);
    o.insert(QStringLiteral("stream"), stream);
    o.insert(QStringLiteral("stop"), fromStringList(stop));
    if (max_tokens)
        o.insert(QStringLiteral("max_tokens"), *max_tokens);
    o.insert(QStringLiteral("presence_penalty"), presence_penalty);
    o.insert(QStringLiteral("frequency_penalty"), frequency_penalty);
    o.insert(QStringLiteral("logit_bias"), fromIntMap(logit_bias));
    return o;
}

ChatRequestAzureBody ChatRequestAzureBody::fromJson(const QJsonObject &o)
{
    return readStored<ChatRequestAzureBody>(o);
}

CreateChatRequest CreateChatRequest::fromBody(std::optional<Body> body)
{
    CreateChatRequest r;
    r.setTypedBody(std::move(body));
    return r;
}

CreateChatRequest CreateChatRequest::make(const QString &model, const QList<ChatMessage> &messages,
    const std::optional<QList<ChatFunction>> &functions, double temperature, double topP, qint64 n,
    bool stream, const QStringList &stops, std::optional<qint64> maxTokens, double presencePenalty,
    double frequencyPenalty, const QMap<QString, qint64> &logitBias,
    const std::optional<QString> &user)
{
    // The values are matched to fields by position, so their order must follow the declarations in
    // ChatRequestBody. Swapping neighbours of one type, such as temperature 0.2 and topP 0.9,
    // would still compile. The nullopt fills function_call.
    Body body {model, messages, functions, std::nullopt, temperature, topP, n, stream, stops,
        maxTokens, presencePenalty, frequencyPenalty, logitBias, user};
    return fromBody(std::move(body));
}

} // namespace quillora

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_RECORD(quillora::ChatRequestBody)
