#pragma once

#include "modelapi/chat_message.h"
#include "modelapi/usage.h"

#include <QDateTime>

namespace quillora {

// One answer of the chat endpoint, whole or one streamed chunk, read from the answer's own keys.
// Only what reading needs is required: a missing "id" reads as empty, "created" as none (an
// invalid time) and a choice's "index" as its position.
struct Chat
{
    using Message = ChatMessage;
    using Function = ChatFunction;

    struct Choice
    {
        qint64 index = 0;
        std::optional<ChatMessage> message; // a whole answer
        std::optional<ChatMessage> delta; // a streamed piece
        std::optional<QString> finishReason;
        std::optional<QString> text;
        std::optional<QString> finish_reason;
        std::optional<qint64> logprobs;

        // finish_reason when present, else finishReason.
        [[nodiscard]] std::optional<QString> finishReasonText() const
        {
            return finish_reason ? finish_reason : finishReason;
        }

        [[nodiscard]] QJsonObject toJson() const;
        [[nodiscard]] static Choice fromJson(const QJsonObject &object);

        static constexpr auto fields = std::tuple {
            json::field("index", &Choice::index).positionWhenMissing(),
            json::field("message", &Choice::message),
            json::field("delta", &Choice::delta),
            json::field("finishReason", &Choice::finishReason),
            json::field("text", &Choice::text),
            json::field("finish_reason", &Choice::finish_reason).stored(),
            json::field("logprobs", &Choice::logprobs),
        };
    };

    QString id;
    QString object;
    QDateTime created; // UTC; the API sends seconds since 1970
    QString model;
    QList<Choice> choices;
    std::optional<Usage> usage;
    // The relay's own token count and user record. Kept only in answers of the product relay
    // over https (dropRelayExtras() clears them otherwise).
    std::optional<Usage> x_quillora_tokens;
    // The user record as the relay sent it; the product-server client maps it.
    std::optional<QJsonObject> x_quillora_user;

    // usage when present, else the relay's count.
    [[nodiscard]] std::optional<Usage> effectiveUsage() const
    {
        return usage ? usage : x_quillora_tokens;
    }

    void dropRelayExtras()
    {
        x_quillora_tokens.reset();
        x_quillora_user.reset();
    }

    [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style = jsonio::KeyStyle::Stored) const;
    // The stored form (field names as keys). Throws JsonReadError naming the key.
    [[nodiscard]] static Chat fromJson(const QJsonObject &object);
    // An answer or a stream event as the server sent it. Throws JsonReadError naming the key.
    [[nodiscard]] static Chat fromWire(QByteArrayView bytes);

    static constexpr auto fields = std::tuple {
        json::field("id", &Chat::id),
        json::field("object", &Chat::object).require(),
        json::field("created", &Chat::created).date(json::DateFormat::SecondsSince1970),
        json::field("model", &Chat::model).require(),
        json::field("choices", &Chat::choices).require(),
        json::field("usage", &Chat::usage),
        json::field("x-quillora-tokens", &Chat::x_quillora_tokens),
        json::field("x-quillora-user", &Chat::x_quillora_user),
    };
};

} // namespace quillora
