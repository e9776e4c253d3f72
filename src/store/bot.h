#pragma once

#include "store/bot_api_type.h"
#include "store/user_chat_gpt_pair.h"
#include "store/user_common_word.h"
#include "store/wrapped_id.h"

#include "json/field.h"
#include "json/options.h"
#include "json/utf8_text.h"
#include <QDateTime>
#include <QList>
#include <optional>

namespace quillora {

// Extra data of a bot (its greeting); never stored in the store, only in bot files.
struct BotExtra
{
    std::optional<QString> Greeting;

    [[nodiscard]] QString id() const { return Greeting.value_or(QString()); }
    [[nodiscard]] bool operator==(const BotExtra &other) const = default;

    static constexpr const char *typeName = "BotExtra";
    static constexpr auto fields = std::tuple {json::field("Greeting", &BotExtra::Greeting)};
};

// One conversation bot as the rest of the program passes it around by value; its JSON form is
// the body of a bot file.
class Bot
{
public:
    WrappedID id;
    BotAPIType apiType = BotAPIType::chatgpt;
    std::optional<QString> title;
    std::optional<bool> accompanyWithContext;
    std::optional<qint64> contextNum;
    bool favorited = false;
    std::optional<QList<UserCommonWord>> commonWords;
    std::optional<BotExtra> extra;
    QString basePrompt;
    std::optional<QList<UserChatGPTPair>> conversationPairs;
    QDateTime timestamp;

    Bot() = default;
    Bot(WrappedID id, std::optional<QString> title, bool favorited, BotAPIType apiType,
        std::optional<QString> storedRequestEncodeString, QString basePrompt,
        std::optional<QList<UserChatGPTPair>> conversationPairs,
        std::optional<QList<UserCommonWord>> commonWords, QDateTime timestamp,
        std::optional<bool> accompanyWithContext, std::optional<qint64> contextNum);

    // The bot's model request as JSON text. It is kept as UTF-8 (it holds the whole
    // conversation): storedRequestEncodeString() makes a text of it on each call. Assigning it
    // on a stored bot tells the per-bot model cache through "DidStoredRequestEncodeStringChanged"
    // ({"id", "new"} with the UTF-8 bytes, and "model" when the caller names the request's model,
    // so the cache need not decode the text); decoding and construction say nothing.
    [[nodiscard]] std::optional<QString> storedRequestEncodeString() const;
    // Null bytes when the bot has no request.
    [[nodiscard]] const QByteArray &storedRequestUtf8() const;
    void setStoredRequestEncodeString(
        const std::optional<QString> &text, const std::optional<QString> &modelName = std::nullopt);
    void setStoredRequestUtf8(
        QByteArray bytes, const std::optional<QString> &modelName = std::nullopt);
    // Puts back the request the store holds for this bot, after the bot let go of its copy: the
    // request has not changed, so nothing is announced.
    void restoreStoredRequestUtf8(QByteArray bytes);

    // The object address of a stored bot, otherwise the identifier's text.
    [[nodiscard]] QString idString() const;

    // Bots are the same when they are the same object at the same moment.
    [[nodiscard]] bool operator==(const Bot &other) const
    {
        return id == other.id && timestamp == other.timestamp;
    }

    [[nodiscard]] static Bot &sample();

    // The JSON of a bot file: field names as keys, absent optionals left out, dates as
    // seconds since 2001-01-01.
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] QByteArray toJsonBytes() const;

private:
    std::optional<json::Utf8Text> m_storedRequest;

public:
    static constexpr const char *typeName = "Bot";
    static constexpr auto fields = std::tuple {
        json::field("id", &Bot::id),
        json::field("apiType", &Bot::apiType),
        json::field("title", &Bot::title),
        json::field("accompanyWithContext", &Bot::accompanyWithContext),
        json::field("contextNum", &Bot::contextNum),
        json::field("favorited", &Bot::favorited),
        json::field("commonWords", &Bot::commonWords),
        json::field("extra", &Bot::extra),
        json::field("storedRequestEncodeString", &Bot::m_storedRequest),
        json::field("basePrompt", &Bot::basePrompt),
        json::field("conversationPairs", &Bot::conversationPairs),
        json::field("timestamp", &Bot::timestamp),
    };
};

[[nodiscard]] inline size_t qHash(const Bot &bot, size_t seed = 0)
{
    return qHashMulti(seed, bot.id, bot.timestamp.toMSecsSinceEpoch());
}

// The notification posted after a stored bot's request text is assigned.
inline constexpr QLatin1StringView kStoredRequestChangedNotification(
    "DidStoredRequestEncodeStringChanged");

} // namespace quillora
