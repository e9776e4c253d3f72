/*
 * Holds the data types and the provider for plain text completion, where prompts go in and choices
 * come out. CompletionProvider takes the parameters one by one, turns them into a
 * CreateCompletionRequest and returns either one Completion or a stream of them. The same
 * Completion type serves both, with usage and finish reason optional. Callers also get the built
 * request back through an out parameter.
 */
#pragma once

#include "modelapi/handler_provider.h"
#include "modelapi/model.h"
#include "modelapi/usage.h"

#include "json/record.h"
#include <QDateTime>

namespace quillora {

// One answer of the completion endpoint, whole or one streamed piece.
struct Completion
{
    struct Choice
    {
        // Read as the API sends them: one entry per token, where the first entry of an echoed
        // prompt is null and the top alternatives are one map per token.
        struct Logprobs
        {
            // Position i in each of the four lists speaks of the same token, so entries must be
            // added or removed in all of them together.
            QStringList tokens;
            // Null is not the same as 0.0: a log probability of 0 means certainty, since e^0 = 1,
            // while null means that there is no value.
            QList<std::optional<double>> tokenLogprobs;
            // Each map leads from an alternative token to its log probability.
            QList<std::optional<QMap<QString, double>>> topLogprobs;
            QList<qint64> textOffset;

            [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style) const;
            [[nodiscard]] static Logprobs fromJson(const QJsonObject &object);

            // No key is required, so a list that the answer leaves out reads as empty. Compare the
            // sizes before using one list's index in another.
            static constexpr auto fields = std::tuple {
                json::field("tokens", &Logprobs::tokens),
                json::field("tokenLogprobs", &Logprobs::tokenLogprobs),
                json::field("topLogprobs", &Logprobs::topLogprobs),
                json::field("textOffset", &Logprobs::textOffset),
            };
        };

        QString text;
        qint64 index = 0;
        // The details returned for the tokens; the member of the same name in
        // CompletionRequestBody is a number.
        std::optional<Logprobs> logprobs;
        std::optional<QString> finishReason;

        [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style) const;
        [[nodiscard]] static Choice fromJson(const QJsonObject &object);

        static constexpr auto fields = std::tuple {
            json::field("text", &Choice::text).require(),
            json::field("index", &Choice::index).positionWhenMissing(),
            json::field("logprobs", &Choice::logprobs),
            json::field("finishReason", &Choice::finishReason),
        };
    };

    QString id;
    QString object;
    QDateTime created; // UTC; the API sends seconds since 1970
    QString model;
    QList<Choice> choices;
    // Optional, so an answer or a streamed piece without usage still decodes.
    std::optional<Usage> usage;

    // The default style is the stored one, which fromJson() reads back; another style has to be
    // asked for.
    [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style = jsonio::KeyStyle::Stored) const;
    // The stored form; fromWire reads the answer as sent. Both throw JsonReadError.
    [[nodiscard]] static Completion fromJson(const QJsonObject &object);
    [[nodiscard]] static Completion fromWire(QByteArrayView bytes);

    // As Chat: a missing "id" reads as empty, "created" as none, "index" as the position.
    static constexpr auto fields = std::tuple {
        json::field("id", &Completion::id),
        json::field("object", &Completion::object).require(),
        json::field("created", &Completion::created).date(json::DateFormat::SecondsSince1970),
        json::field("model", &Completion::model).require(),
        json::field("choices", &Completion::choices).require(),
        json::field("usage", &Completion::usage),
    };
};

// Must stay an aggregate, because make() fills it by position. A constructor or a private data
// member would stop that from compiling, and reordering the members would shift the values.
struct CompletionRequestBody
{
    QString model;
    // Plural here, but read and written under the key "prompt".
    QStringList prompts;
    std::optional<QString> suffix;
    // The 16 stands here and again in fields. Change both together, or a body built in code and
    // one read from JSON could start from different limits. The same goes for temperature, topP, n
    // and bestOf.
    qint64 maxTokens = 16;
    double temperature = 1.0;
    double topP = 1.0;
    qint64 n = 1;
    bool stream = false;
    // Unset leaves the key out of the request; a set value is sent even when it is 0.
    std::optional<qint64> logprobs;
    bool echo = false;
    QStringList stops;
    double presencePenalty = 0.0;
    double frequencyPenalty = 0.0;
    qint64 bestOf = 1;
    QMap<QString, qint64> logitBias;
    std::optional<QString> user;

    [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style) const;
    // The same JSON written straight to UTF-8, the prompts without a tree of them.
    void writeJson(json::CompactWriter &writer, jsonio::KeyStyle style) const;
    [[nodiscard]] static CompletionRequestBody fromJson(const QJsonObject &object);

    // For json::decode<CompletionRequestBody>() (a bot's stored body read leniently) and for
    // fromJson() (strictly).
    static constexpr auto fields = std::tuple {
        json::field("model", &CompletionRequestBody::model).require(),
        json::field("prompt", &CompletionRequestBody::prompts),
        json::field("suffix", &CompletionRequestBody::suffix),
        json::field("maxTokens", &CompletionRequestBody::maxTokens, qint64(16)).require(),
        json::field("temperature", &CompletionRequestBody::temperature, 1.0).require(),
        json::field("topP", &CompletionRequestBody::topP, 1.0).require(),
        json::field("n", &CompletionRequestBody::n, qint64(1)).require(),
        json::field("stream", &CompletionRequestBody::stream).require(),
        json::field("logprobs", &CompletionRequestBody::logprobs),
        json::field("echo", &CompletionRequestBody::echo).require(),
        json::field("stop", &CompletionRequestBody::stops),
        json::field("presencePenalty", &CompletionRequestBody::presencePenalty).require(),
        json::field("frequencyPenalty", &CompletionRequestBody::frequencyPenalty).require(),
        json::field("bestOf", &CompletionRequestBody::bestOf, qint64(1)).require(),
        json::field("logitBias", &CompletionRequestBody::logitBias),
        json::field("user", &CompletionRequestBody::user),
    };

private:
    // A private member function does not cost the struct its aggregate status, so Body {...} in
    // make() still compiles.
    [[nodiscard]] QJsonObject membersBesidePrompts(jsonio::KeyStyle style) const;
};

// "POST" "/v1/completions".
class CreateCompletionRequest : public JsonBodyRequest<CompletionRequestBody>
{
public:
    using Body = CompletionRequestBody;

    CreateCompletionRequest() = default;

    [[nodiscard]] static CreateCompletionRequest fromBody(std::optional<Body> body);
    // No parameter has a default, so the initial values in the body's members play no part here.
    [[nodiscard]] static CreateCompletionRequest make(const QString &model,
        const QStringList &prompts, const std::optional<QString> &suffix, qint64 maxTokens,
        double temperature, double topP, qint64 n, bool stream, std::optional<qint64> logprobs,
        bool echo, const QStringList &stops, double presencePenalty, double frequencyPenalty,
        qint64 bestOf, const QMap<QString, qint64> &logitBias, const std::optional<QString> &user);

    [[nodiscard]] ApiMethod method() const override { return ApiMethod::Post; }
    [[nodiscard]] QString path() const override { return QStringLiteral("/v1/completions"); }
};

// Names what is sent and what the answer decodes to, for HandlerProvider.
struct CompletionsPair
{
    using Request = CreateCompletionRequest;
    using Result = Completion;
};

class CompletionProvider : public HandlerProvider<CompletionsPair>
{
public:
    using HandlerProvider::HandlerProvider;

    // The first answer object of the body, its own choices only.
    [[nodiscard]] QCoro::Task<Completion> create(const ModelID &model, const QStringList &prompts,
        const std::optional<QString> &suffix, qint64 maxTokens, double temperature, double topP,
        qint64 n, bool stream, std::optional<qint64> logprobs, bool echo, const QStringList &stops,
        double presencePenalty, double frequencyPenalty, qint64 bestOf,
        const QMap<QString, qint64> &logitBias, const std::optional<QString> &user,
        std::optional<CreateCompletionRequest> &builtRequest) const;

    // This is not a coroutine, so builtRequest is filled by the time the call returns. It replaces
    // any request held there before.
    [[nodiscard]] ResponseStream<Completion> stream(const ModelID &model,
        const QStringList &prompts, const std::optional<QString> &suffix, qint64 maxTokens,
        double temperature, double topP, qint64 n, bool stream, std::optional<qint64> logprobs,
        bool echo, const QStringList &stops, double presencePenalty, double frequencyPenalty,
        qint64 bestOf, const QMap<QString, qint64> &logitBias, const std::optional<QString> &user,
        std::optional<CreateCompletionRequest> &builtRequest) const;
};

} // namespace quillora
