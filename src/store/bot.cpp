/*
 * Builds bots and manages their stored request, which is held as UTF-8 bytes and converted to text
 * on demand. Restoring replaces the bytes silently, while setting also posts a notification for
 * whoever caches the request. Null bytes stand for no request, as distinct from an empty one.
 */
#include "store/bot.h"

#include "foundation/notification_bus.h"

#include "json/record_decoders.h"
#include <QByteArray>
#include <QVariantMap>

namespace quillora {

Bot::Bot(WrappedID id, std::optional<QString> title, bool favorited, BotAPIType apiType,
    std::optional<QString> storedRequestEncodeString, QString basePrompt,
    std::optional<QList<UserChatGPTPair>> conversationPairs,
    std::optional<QList<UserCommonWord>> commonWords, QDateTime timestamp,
    std::optional<bool> accompanyWithContext, std::optional<qint64> contextNum)
    : id(std::move(id))
    , apiType(apiType)
    , title(std::move(title))
    , accompanyWithContext(accompanyWithContext)
    , contextNum(contextNum)
    , favorited(favorited)
    , commonWords(std::move(commonWords))
    , basePrompt(std::move(basePrompt))
    , conversationPairs(std::move(conversationPairs))
    , timestamp(std::move(timestamp))
{
    // Written straight to the member, so constructing a bot posts no notification.
    if (storedRequestEncodeString)
        m_storedRequest = json::Utf8Text::from(storedRequestEncodeString);
}

std::optional<QString> Bot::storedRequestEncodeString() const
{
    if (storedRequestUtf8().isNull())
        return std::nullopt;
    return QString::fromUtf8(storedRequestUtf8());
}

const QByteArray &Bot::storedRequestUtf8() const
{
    // The function returns a reference, so the null result needs an object that outlives the call.
    static const QByteArray none;
    return m_storedRequest ? m_storedRequest->bytes : none;
}

void Bot::setStoredRequestEncodeString(
    const std::optional<QString> &text, const std::optional<QString> &modelName)
{
    setStoredRequestUtf8(json::Utf8Text::from(text).bytes, modelName);
}

void Bot::restoreStoredRequestUtf8(QByteArray bytes)
{
    // Tests isNull, not isEmpty: an empty but non-null array is kept as a present request.
    if (bytes.isNull())
        m_storedRequest.reset();
    else
        m_storedRequest = json::Utf8Text {std::move(bytes)};
}

void Bot::setStoredRequestUtf8(QByteArray bytes, const std::optional<QString> &modelName)
{
    // The bytes are moved away here, so the code below reads them back from m_storedRequest.
    restoreStoredRequestUtf8(std::move(bytes));
    // Nothing is posted for a bot without an object ID, nor when the request was just cleared; the
    // member has changed in both cases.
    if (!id.objectID() || !m_storedRequest)
        return;
    QVariantMap change {{QStringLiteral("id"), QVariant::fromValue(id)},
        {QStringLiteral("new"), m_storedRequest->bytes}};
    // The key is left out when no model is given, so listeners must allow for its absence.
    if (modelName)
        change.insert(QStringLiteral("model"), *modelName);
    // Posted again even when the text did not change: the cache reloads on every assignment.
    NotificationBus::shared().post(kStoredRequestChangedNotification, change);
}

QString Bot::idString() const
{
    return id.description();
}

Bot &Bot::sample()
{
    // Built on the first call and shared afterwards: the timestamp is that of the first call, and
    // a change made through the returned reference is seen by later callers.
    static Bot bot = [] {
        const QByteArray body
            = R"({"model":"text-davinci-003","prompt":"","stop":["\n\n\n","<|im_end|>"],)"
              R"("max_tokens":1024,"temperature":0.6,"stream":true,"n":1,"best_of":1,)"
              R"("top_p":1,"presence_penalty":0,"frequency_penalty":0,"echo":false,)"
              R"("logit_bias":{}})";
        // Base64 lets the JSON body sit inside the outer JSON string without escaping its quotes
        // and backslashes.
        const QString request
            = QStringLiteral(R"({"path":"\/v1\/completions","method":"POST","bodyData":")")
            + QString::fromLatin1(body.toBase64()) + QStringLiteral("\"}");
        return Bot(WrappedID(QStringLiteral("bot1")), QStringLiteral("chatgpt 测试1"), true,
            BotAPIType::chatgpt, request, QString(), QList<UserChatGPTPair> {},
            QList<UserCommonWord> {UserCommonWord::sample()}, QDateTime::currentDateTimeUtc(), true,
            3);
    }();
    return bot;
}

} // namespace quillora

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_RECORD(quillora::Bot)
QUILLORA_JSON_RECORD(quillora::BotExtra)
