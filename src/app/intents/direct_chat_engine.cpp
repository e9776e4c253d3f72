/*
 * Sends one whole chat request and stores the question with its answer in the engine's bot.
 * askOnce() builds the request from the settings, send() from the bot's stored request, base
 * prompt and earlier exchanges; both pass it to runChat() and call savePair() when an answer came.
 * The engine works on its own copy of the bot, which a save does not update, so a later question
 * needs an engine made from a freshly read bot. It holds the store by reference, so the store must
 * outlive it.
 */
#include "app/intents/direct_chat_engine.h"

#include "foundation/logging.h"
#include "foundation/settings_keys.h"
#include "modelapi/client.h"
#include "modelapi/json_io.h"
#include "modelapi/stored_request.h"
#include "store/core_data_stack.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quillora {

namespace {

// Joins the texts of the choices in order with nothing between them. Choices without a message or
// text add nothing, and an empty result becomes "nothing" in runChat().
QString joinedAnswer(const Chat &chat)
{
    QString text;
    for (const Chat::Choice &choice : chat.choices) {
        if (choice.message) {
            if (const std::optional<QString> part = choice.message->text())
                text += *part;
        }
    }
    return text;
}

QList<ChatMessage> basePromptMessages(const QString &basePrompt)
{
    QList<ChatMessage> out;
    // Text that is not a JSON array parses to an empty one, so a malformed base prompt adds no
    // messages.
    const QJsonArray array = QJsonDocument::fromJson(basePrompt.toUtf8()).array();
    for (const QJsonValue &value : array) {
        try {
            out.append(ChatMessage::fromJson(value.toObject()));
        } catch (const std::exception &) {
            // A message that cannot be read is left out of the context.
        }
    }
    return out;
}

// Unpacks two layers of JSON: the bot's text holds a stored request, whose body is itself JSON
// kept as text. A failure at either layer gives no body, and send() then sends no request.
std::optional<ChatRequestBody> storedBody(const Bot &bot)
{
    const std::optional<QString> &text = bot.storedRequestEncodeString();
    if (!text || text->isEmpty())
        return std::nullopt;
    try {
        const std::optional<QJsonObject> object = jsonio::parseObject(text->toUtf8());
        if (!object)
            return std::nullopt;
        const StoredRequest stored = StoredRequest::fromJson(*object);
        if (!stored.bodyData)
            return std::nullopt;
        const std::optional<QJsonObject> body = jsonio::parseObject(stored.bodyData->toUtf8());
        if (!body)
            return std::nullopt;
        return ChatRequestBody::fromJson(*body);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// What savePair() needs from one request: the reply, the token counts if there were some, and the
// model that was asked for.
struct Exchange
{
    EngineReply reply;
    std::optional<Usage> usage;
    QString model;
};

// The body is taken by value so that it lives in the coroutine's frame until the reply is in.
QCoro::Task<Exchange> runChat(ChatRequestBody body)
{
    Exchange out;
    out.model = body.model;
    const Client client = Client::fromSettings();
    std::optional<CreateChatRequest> built;
    try {
        const Chat chat = co_await client.chats->create(
            ModelID(body.model), body.messages, body.functions, body.temperature, body.topP, body.n, false,
            body.stops, body.maxTokens, body.presencePenalty, body.frequencyPenalty, body.logitBias, body.user,
            built);
        out.usage = chat.effectiveUsage();
        const QString answer = joinedAnswer(chat);
        out.reply = answer.isEmpty() ? EngineReply::nothing() : EngineReply::answer(answer);
    } catch (const ModelApiError &e) {
        // API errors become a failed reply with their message. Exceptions of other types leave
        // through the task to whoever awaits it.
        out.reply = EngineReply::failed(e.message());
    }
    co_return out;
}

void savePair(CoreDataStack &store, const Bot &bot, const QString &question, const Exchange &exchange)
{
    UserChatGPTPair pair;
    pair.id = WrappedID::makeUuid();
    pair.user = question;
    pair.gpt = exchange.reply.text;
    pair.timestamp = QDateTime::currentDateTimeUtc();
    // Callers save answered exchanges alone, so the mark is set without a test. send() leaves
    // pairs without it out of the history.
    pair.resSuccess = true;
    if (exchange.usage) {
        UserChatCoreUsage usage;
        usage.id = WrappedID::makeUuid();
        usage.promptTokens = exchange.usage->promptTokens;
        usage.completionTokens = exchange.usage->completionTokens;
        usage.totalTokens = exchange.usage->totalTokens;
        usage.modelName = exchange.model;
        pair.coreUsage = usage;
    }
    const StoreResult<UserChatGPTPair> saved = store.insertChatPair(pair, bot.id);
    if (!saved)
        qCWarning(lcApp) << "the exchange was answered but not saved:" << saved.error().message;
}

// Leaves the messages empty for the caller to fill. askOnce() replaces the temperature set here,
// while makeDefaultBot() keeps it.
ChatRequestBody settingsBody(const QString &model)
{
    ChatRequestBody body;
    body.model = model;
    body.temperature = keys::apiTemperature().value();
    body.presencePenalty = keys::presencePenalty().value();
    return body;
}

} // namespace

DirectChatEngine::DirectChatEngine(CoreDataStack &store, Bot bot)
    : m_store(store)
    , m_bot(std::move(bot))
{
}

QCoro::Task<EngineReply> DirectChatEngine::askOnce(BotAPIType apiType, QString text, double temperature,
                                                    bool record, std::optional<QString> model)
{
    if (apiType != BotAPIType::chatgpt)
        co_return EngineReply::nothing();
    // Without a given model the settings' default is used: the Turbo choice passes none, GPT4
    // passes "gpt-4".
    ChatRequestBody body = settingsBody(model.value_or(keys::defaultGPTModelName().value()));
    body.temperature = temperature;
    body.messages = {ChatMessage(ChatMessage::Role::user, text)};
    const Exchange exchange = co_await runChat(std::move(body));
    if (record && exchange.reply.outcome == EngineReply::Outcome::Answer)
        savePair(m_store, m_bot, text, exchange);
    co_return exchange.reply;
}

QCoro::Task<EngineReply> DirectChatEngine::send(QString text)
{
    std::optional<ChatRequestBody> body = storedBody(m_bot);
    if (!body)
        co_return EngineReply::nothing();

    QList<ChatMessage> messages = basePromptMessages(m_bot.basePrompt);
    // A bot that does not say whether it sends context counts as one that does.
    if (m_bot.accompanyWithContext.value_or(true) && m_bot.conversationPairs) {
        QList<UserChatGPTPair> history;
        for (const UserChatGPTPair &pair : *m_bot.conversationPairs) {
            // Unsuccessful exchanges are dropped before the limit is applied, so they take no
            // place in it.
            if (pair.resSuccess)
                history.append(pair);
        }
        const qint64 count = m_bot.contextNum.value_or(keys::defaultContextNum().value());
        // Keeps the newest exchanges: with 5 in the history and a count of 3, mid(2) leaves the
        // last 3.
        if (count > 0 && history.size() > count)
            history = history.mid(history.size() - count);
        // Each exchange becomes a user message followed by the assistant's, in stored order, and
        // the new question goes last.
        for (const UserChatGPTPair &pair : std::as_const(history)) {
            messages.append(ChatMessage(ChatMessage::Role::user, pair.user));
            messages.append(ChatMessage(ChatMessage::Role::assistant, pair.gpt));
        }
    }
    messages.append(ChatMessage(ChatMessage::Role::user, text));
    // Replaces whatever messages the stored body held; its model, temperature and other settings
    // stay.
    body->messages = messages;
    const Exchange exchange = co_await runChat(std::move(*body));
    if (exchange.reply.outcome == EngineReply::Outcome::Answer)
        savePair(m_store, m_bot, text, exchange);
    co_return exchange.reply;
}

// Awaits nothing, but is a coroutine so that it fits BotFactory.
QCoro::Task<Bot> makeDefaultBot(BotAPIType apiType, QString title)
{
    Bot bot;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    bot.id = WrappedID(QString::number(now.toSecsSinceEpoch()));
    bot.apiType = apiType;
    bot.title = title;
    // An empty JSON array, which basePromptMessages() reads as no messages.
    bot.basePrompt = QStringLiteral("[]");
    bot.accompanyWithContext = true;
    bot.contextNum = keys::defaultContextNum().value();
    bot.timestamp = now;
    if (apiType == BotAPIType::chatgpt) {
        // If the request cannot be built, the bot is still returned, without a stored one; send()
        // then answers "nothing" for it.
        try {
            const ChatRequestBody body = settingsBody(keys::defaultGPTModelName().value());
            const CreateChatRequest request = CreateChatRequest::fromBody(body);
            bot.setStoredRequestEncodeString(
                QString::fromUtf8(jsonio::compact(StoredRequest::fromRequest(request).toJson())));
        } catch (const std::exception &e) {
            qCWarning(lcApp) << "no default request for the new bot:" << e.what();
        }
    }
    co_return bot;
}

} // namespace quillora
