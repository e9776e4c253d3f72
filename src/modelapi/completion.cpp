/*
 * Converts completion requests and answers to and from JSON, and sends the requests. Both create()
 * and stream() build the request through make() and fromBody(), leave a copy with the caller and
 * pass it to the request handler. The body can be written as a JSON object or straight to a
 * writer, and both ways take everything but the prompts from membersBesidePrompts(). Reading
 * relies on the fields tables in the header.
 */
#include "modelapi/completion.h"

#include "modelapi/answer_fields.h"
#include "modelapi/request_body_keys.h"

#include "json/record_decoders.h"
#include "json/strict_decoder.h"

namespace quillora {

using namespace jsonio;

QJsonObject Completion::Choice::Logprobs::toJson(KeyStyle style) const
{
    QJsonArray logprobList;
    for (const auto &p : tokenLogprobs)
        logprobList.append(p ? QJsonValue(*p) : QJsonValue(QJsonValue::Null));
    QJsonArray topList;
    for (const auto &entry : topLogprobs) {
        if (!entry) {
            topList.append(QJsonValue(QJsonValue::Null));
            continue;
        }
        // An entry that is present but has no alternatives becomes {}, which stays distinct from
        // null.
        QJsonObject map;
        for (auto it = entry->begin(); it != entry->end(); ++it)
            map.insert(it.key(), it.value());
        topList.append(map);
    }
    QJsonArray offsets;
    for (qint64 o : textOffset)
        offsets.append(o);
    return {{QStringLiteral("tokens"), fromStringList(tokens)},
        {key(style, "tokenLogprobs"), logprobList}, {key(style, "topLogprobs"), topList},
        {key(style, "textOffset"), offsets}};
}

Completion::Choice::Logprobs Completion::Choice::Logprobs::fromJson(const QJsonObject &o)
{
    return readStored<Logprobs>(o);
}

QJsonObject Completion::Choice::toJson(KeyStyle style) const
{
    QJsonObject o {{QStringLiteral("text"), text}, {QStringLiteral("index"), index}};
    // Unset members leave their keys out; no null is written for them.
    if (logprobs)
        o.insert(QStringLiteral("logprobs"), logprobs->toJson(style));
    if (finishReason)
        o.insert(key(style, "finishReason"), *finishReason);
    return o;
}

Completion::Choice Completion::Choice::fromJson(const QJsonObject &o)
{
    return readStored<Choice>(o);
}

QJsonObject Completion::toJson(KeyStyle style) const
{
    return answerHeadToJson(*this, style);
}

Completion Completion::fromJson(const QJsonObject &o)
{
    return readStored<Completion>(o);
}

Completion Completion::fromWire(QByteArrayView bytes)
{
    return readAnswer<Completion>(bytes);
}

QJsonObject CompletionRequestBody::toJson(KeyStyle style) const
{
    QJsonObject o = membersBesidePrompts(style);
    // Without prompts the key is left out altogether. A single prompt is still sent as a list,
    // such as ["Hi"].
    if (!prompts.isEmpty())
        o.insert(QStringLiteral("prompt"), fromStringList(prompts));
    return o;
}

void CompletionRequestBody::writeJson(json::CompactWriter &writer, KeyStyle style) const
{
    // The lambda writes one prompt at a time. A new body member belongs in membersBesidePrompts(),
    // or this output and that of toJson() would drift apart.
    writeWithList(writer, membersBesidePrompts(style), u"prompt", prompts,
        [](json::CompactWriter &w, const QString &prompt) { w.string(prompt); });
}

// The model, echo and bestOf are written even at their defaults, suffix and logprobs only when
// set.
QJsonObject CompletionRequestBody::membersBesidePrompts(KeyStyle style) const
{
    QJsonObject o;
    writeSampling(o, *this, style);
    o.insert(QStringLiteral("model"), model);
    if (suffix)
        o.insert(QStringLiteral("suffix"), *suffix);
    if (logprobs)
        o.insert(QStringLiteral("logprobs"), *logprobs);
    o.insert(QStringLiteral("echo"), echo);
    o.insert(key(style, "bestOf"), bestOf);
    return o;
}

CompletionRequestBody CompletionRequestBody::fromJson(const QJsonObject &input)
{
    return readStored<CompletionRequestBody>(withCodingKeys<CompletionRequestBody>(input));
}

CreateCompletionRequest CreateCompletionRequest::fromBody(std::optional<Body> body)
{
    CreateCompletionRequest r;
    r.setTypedBody(std::move(body));
    return r;
}

CreateCompletionRequest CreateCompletionRequest::make(const QString &model,
    const QStringList &prompts, const std::optional<QString> &suffix, qint64 maxTokens,
    double temperature, double topP, qint64 n, bool stream, std::optional<qint64> logprobs,
    bool echo, const QStringList &stops, double presencePenalty, double frequencyPenalty,
    qint64 bestOf, const QMap<QString, qint64> &logitBias, const std::optional<QString> &user)
{
    // Sixteen values are matched to the members of Body by position. Neighbours of one type, such
    // as the two penalties, could be swapped without a compile error.
    return fromBody(Body {model, prompts, suffix, maxTokens, temperature, topP, n, stream, logprobs,
        echo, stops, presencePenalty, frequencyPenalty, bestOf, logitBias, user});
}

QCoro::Task<Completion> CompletionProvider::create(const ModelID &model, const QStringList &prompts,
    const std::optional<QString> &suffix, qint64 maxTokens, double temperature, double topP,
    qint64 n, bool stream, std::optional<qint64> logprobs, bool echo, const QStringList &stops,
    double presencePenalty, double frequencyPenalty, qint64 bestOf,
    const QMap<QString, qint64> &logitBias, const std::optional<QString> &user,
    std::optional<CreateCompletionRequest> &builtRequest) const
{
    CreateCompletionRequest request = CreateCompletionRequest::make(model.id(), prompts, suffix,
        maxTokens, temperature, topP, n, stream, logprobs, echo, stops, presencePenalty,
        frequencyPenalty, bestOf, logitBias, user);
    // Filled before sending, so the caller has the request even when perform() fails. The variable
    // referred to must still exist when this line runs.
    builtRequest = request;
    auto task = perform(request);
    co_return co_await std::move(task);
}

ResponseStream<Completion> CompletionProvider::stream(const ModelID &model,
    const QStringList &prompts, const std::optional<QString> &suffix, qint64 maxTokens,
    double temperature, double topP, qint64 n, bool stream, std::optional<qint64> logprobs,
    bool echo, const QStringList &stops, double presencePenalty, double frequencyPenalty,
    qint64 bestOf, const QMap<QString, qint64> &logitBias, const std::optional<QString> &user,
    std::optional<CreateCompletionRequest> &builtRequest) const
{
    CreateCompletionRequest request = CreateCompletionRequest::make(model.id(), prompts, suffix,
        maxTokens, temperature, topP, n, stream, logprobs, echo, stops, presencePenalty,
        frequencyPenalty, bestOf, logitBias, user);
    builtRequest = request;
    // The stream flag in the body is whatever the caller passed; nothing here turns it on.
    return requestHandler.stream<Completion>(request);
}

} // namespace quillora

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_RECORD(quillora::CompletionRequestBody)
