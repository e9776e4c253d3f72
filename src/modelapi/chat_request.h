#pragma once

#include "modelapi/chat_message.h"
#include "modelapi/request.h"
#include "modelapi/request_body_keys.h"

namespace quillora {

// The typed body of a chat completion request.
struct ChatRequestBody
{
    enum class FunctionCall { none, auto_ };

    QString model;
    QList<ChatMessage> messages;
    std::optional<QList<ChatFunction>> functions;
    std::optional<QString> function_call;
    double temperature = 1.0;
    double topP = 1.0;
    qint64 n = 1;
    bool stream = false;
    QStringList stops;
    std::optional<qint64> maxTokens;
    double presencePenalty = 0.0;
    double frequencyPenalty = 0.0;
    QMap<QString, qint64> logitBias;
    std::optional<QString> user;

    // Empty lists and maps and absent members are left out. Throws ModelApiError
    // (InvalidValue) for a number that is not finite.
    [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style) const;
    // The same JSON written straight to UTF-8, the messages without a tree of them.
    void writeJson(json::CompactWriter &writer, jsonio::KeyStyle style) const;

    // For json::decode<ChatRequestBody>() (a bot's stored body read leniently, a missing or
    // unreadable member taking its default) and for fromJson() (strictly). The writers above
    // keep their own omission rules.
    static constexpr auto fields = std::tuple_cat(
        std::tuple {
            json::field("model", &ChatRequestBody::model).require(),
            json::field("messages", &ChatRequestBody::messages),
            json::field("functions", &ChatRequestBody::functions),
            json::field("function_call", &ChatRequestBody::function_call),
        },
        jsonio::chatSamplingFields<ChatRequestBody>());
    // Reads the field names, or their snake_case forms. Throws JsonReadError.
    [[nodiscard]] static ChatRequestBody fromJson(const QJsonObject &object);

private:
    [[nodiscard]] QJsonObject membersBesideMessages(jsonio::KeyStyle style) const;
};

[[nodiscard]] QString functionCallName(ChatRequestBody::FunctionCall mode);
[[nodiscard]] std::optional<ChatRequestBody::FunctionCall> functionCallFromName(
    const QString &name);

// A second body layout with the wire keys as its field names and no model.
struct ChatRequestAzureBody
{
    std::optional<QList<ChatMessage>> messages;
    double temperature = 1.0;
    double top_p = 1.0;
    qint64 n = 1;
    bool stream = false;
    QStringList stop;
    std::optional<qint64> max_tokens;
    double presence_penalty = 0.0;
    double frequency_penalty = 0.0;
    QMap<QString, qint64> logit_bias;

    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static ChatRequestAzureBody fromJson(const QJsonObject &object);

    static constexpr auto fields = std::tuple {
        json::field("messages", &ChatRequestAzureBody::messages),
        json::field("temperature", &ChatRequestAzureBody::temperature).require(),
        json::field("top_p", &ChatRequestAzureBody::top_p).require(),
        json::field("n", &ChatRequestAzureBody::n).require(),
        json::field("stream", &ChatRequestAzureBody::stream).require(),
        json::field("stop", &ChatRequestAzureBody::stop).require(),
        json::field("max_tokens", &ChatRequestAzureBody::max_tokens),
        json::field("presence_penalty", &ChatRequestAzureBody::presence_penalty).require(),
        json::field("frequency_penalty", &ChatRequestAzureBody::frequency_penalty).require(),
        json::field("logit_bias", &ChatRequestAzureBody::logit_bias).require(),
    };
};

// "POST" "/v1/chat/completions".
class CreateChatRequest : public JsonBodyRequest<ChatRequestBody>
{
public:
    using Body = ChatRequestBody;
    using AzureBody = ChatRequestAzureBody;

    CreateChatRequest() = default;

    // The request from a typed body, encoded once. Throws ModelApiError (InvalidValue).
    [[nodiscard]] static CreateChatRequest fromBody(std::optional<Body> body);
    // The request from every parameter; the body's function_call stays absent.
    [[nodiscard]] static CreateChatRequest make(const QString &model,
        const QList<ChatMessage> &messages, const std::optional<QList<ChatFunction>> &functions,
        double temperature, double topP, qint64 n, bool stream, const QStringList &stops,
        std::optional<qint64> maxTokens, double presencePenalty, double frequencyPenalty,
        const QMap<QString, qint64> &logitBias, const std::optional<QString> &user);

    [[nodiscard]] ApiMethod method() const override { return ApiMethod::Post; }
    [[nodiscard]] QString path() const override { return QStringLiteral("/v1/chat/completions"); }
};

} // namespace quillora
