/*
 * Builds requests, base prompts and chat bots from the settings. makeRequest() picks the maker for
 * the API type, and the encoding functions turn its typed result into the text a bot stores.
 * makeChatBot() joins such a text with a dated base prompt and a time-based identifier.
 * sendRefusal() works in the other direction, reading a bot's stored request back to see whether a
 * message can be sent with it.
 */
#include "bots/default_requests.h"

#include "bots/bot_request.h"
#include "bots/logging.h"
#include "bots/prompter.h"
#include "foundation/settings_keys.h"
#include "modelapi/model_api_error.h"
#include "modelapi/stored_request.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QLocale>
#include <QPromise>
#include <QThreadPool>

namespace quillora {

std::optional<CreateChatRequest> makeChatRequest(
    bool stream, const Prompter *prompter, const std::optional<QString> &text, double temperature)
{
    // Without a prompter the message list is empty, which is the form defaultStoredRequest() asks
    // for.
    const QList<ChatMessage> messages
        = prompter ? prompter->chatMessages(text, std::nullopt, false, true) : QList<ChatMessage>();
    // make() throws when it cannot build the request; that becomes a log line and an empty result,
    // so callers need only test the optional.
    try {
        return CreateChatRequest::make(modelId(settingsModel(BotAPIType::chatgpt)), messages,
            std::nullopt, temperature, 1.0, 1, stream, keys::defaultStops().value(),
            qint64(keys::apiMaxTokens().value()), keys::presencePenalty().value(), 0.0, {},
            std::nullopt);
    } catch (const ModelApiError &error) {
        qCWarning(lcBots).noquote() << "default chat request not made:" << error.message();
        return std::nullopt;
    }
}

std::optional<CreateCompletionRequest> makeCompletionRequest(
    bool stream, const Prompter *prompter, const std::optional<QString> &text, double temperature)
{
    // Without a prompter the request still carries one prompt, an empty text, as the body takes a
    // list.
    const QString prompt = prompter ? prompter->completionPrompt(text, false, true) : QString();
    try {
        return CreateCompletionRequest::make(modelId(settingsModel(BotAPIType::completions)),
            {prompt}, std::nullopt, keys::apiMaxTokens().value(), temperature, 1.0, 1, stream,
            std::nullopt, false, keys::defaultStops().value(), keys::presencePenalty().value(), 0.0,
            1, {}, std::nullopt);
    } catch (const ModelApiError &error) {
        qCWarning(lcBots).noquote() << "default completion request not made:" << error.message();
        return std::nullopt;
    }
}

std::optional<TypedRequest> makeRequest(BotAPIType apiType, bool stream, const Prompter *prompter,
    const std::optional<QString> &text, double temperature)
{
    // A maker that fails falls through to the last return, so the caller cannot tell a failed
    // build from a type without a typed body.
    if (apiType == BotAPIType::chatgpt) {
        if (auto r = makeChatRequest(stream, prompter, text, temperature))
            return TypedRequest(std::move(*r));
    } else if (apiType == BotAPIType::completions) {
        if (auto r = makeCompletionRequest(stream, prompter, text, temperature))
            return TypedRequest(std::move(*r));
    }
    return std::nullopt;
}

std::optional<QString> storedRequestEncodeString(const Request &request)
{
    return QString::fromUtf8(StoredRequest::encodedText(request));
}

QByteArray storedRequestUtf8(const TypedRequest &request)
{
    // Both alternatives are passed as their Request base, so one encoder serves them.
    return std::visit(
        [](const auto &r) { return StoredRequest::encodedText(static_cast<const Request &>(r)); },
        request);
}

QFuture<QByteArray> storedRequestUtf8Later(TypedRequest request)
{
    // The settings are read here, on the caller's thread; the worker only writes JSON.
    const QString host = std::visit([](const auto &r) { return r.host(); }, request);
    // QPromise can be moved but not copied. Sharing it lets the task be copied and keeps the
    // promise alive until the worker has finished, even if the caller drops the future.
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    // Marked as started before the task is queued, so the future counts as running even while the
    // pool has no free thread.
    promise->start();
    QThreadPool::globalInstance()->start([promise, request = std::move(request), host] {
        promise->addResult(std::visit(
            [&host](const auto &r) {
                return StoredRequest::encodedText(static_cast<const Request &>(r), host);
            },
            request));
        promise->finish();
    });
    return future;
}

std::optional<QString> storedRequestEncodeString(const TypedRequest &request)
{
    return std::visit(
        [](const auto &r) { return storedRequestEncodeString(static_cast<const Request &>(r)); },
        request);
}

std::optional<QString> defaultStoredRequest(BotAPIType apiType)
{
    // No prompter and no text: the stored default holds the model and the sampling settings, while
    // a bot's base prompt is kept apart from it.
    const auto request = makeRequest(apiType, keys::apiStreamMode().value(), nullptr, std::nullopt,
        keys::apiTemperature().value());
    if (!request)
        return std::nullopt;
    return storedRequestEncodeString(*request);
}

QString sendRefusal(const Bot &bot)
{
    // The type is tested first because the check below knows just two kinds and would treat
    // another type as completions.
    if (bot.apiType != BotAPIType::chatgpt && bot.apiType != BotAPIType::completions)
        return QCoreApplication::translate(
            "quillora::DefaultRequests", "这种类型（%1）的机器人不能发送消息")
            .arg(rawValue(bot.apiType));
    const std::optional<StoredRequest> stored = storedRequest(bot);
    // Having a stored request is not enough; it must also yield a request of the bot's own kind.
    const bool usable = stored
        && (bot.apiType == BotAPIType::chatgpt ? chatRequest(*stored).has_value()
                                               : completionRequest(*stored).has_value());
    if (!usable)
        return QCoreApplication::translate(
            "quillora::DefaultRequests", "这个机器人没有可用的请求设置，无法发送消息");
    return {};
}

QString currentDateText(const QDate &date)
{
    // "yyyy" is the calendar year; the week-based year would print 2025 on 2024-12-30.
    return QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd"));
}

QList<ChatMessage> baseSystemMessages(const QList<ChatMessage> &messages, const QDate &date)
{
    // First pass: system texts are gathered wherever they stand in the list. A system message
    // without text adds nothing, not even a separator.
    QStringList systemTexts;
    for (const ChatMessage &m : messages) {
        if (m.role == ChatMessage::Role::system) {
            if (const auto text = m.text())
                systemTexts << *text;
        }
    }
    // With the default text "D" and system texts "A" and "B" this gives "D. A.B Current date:
    // 2024-12-30". Without system texts two spaces stand before "Current".
    const QString system = keys::defaultSystemMessage().value() + QStringLiteral(". ")
        + systemTexts.join(u'.') + QStringLiteral(" Current date: ") + currentDateText(date);
    QList<ChatMessage> out {ChatMessage(ChatMessage::Role::system, system)};
    for (const ChatMessage &m : messages) {
        // System messages are already merged into the first one, and repeating them here would
        // send their text twice. Messages lacking a role or content are dropped.
        if (!m.role || *m.role == ChatMessage::Role::system || !m.content)
            continue;
        out.append(ChatMessage(*m.role, m.content));
    }
    return out;
}

QString makeCompletionBasePrompt(const QDate &date)
{
    return keys::defaultSystemMessage().value() + QStringLiteral(" Current date: ")
        + currentDateText(date)
        + QStringLiteral(
            "\n\nUser: Hello\nchatgpt: Hello! How can I help you today? <|im_end|>\n\n\n");
}

const QList<ChatMessage> &initialChatBaseMessages()
{
    // A program left running past midnight keeps the first day's date here, unlike makeChatBot(),
    // which takes the date afresh for each bot.
    static const QList<ChatMessage> messages = baseSystemMessages({});
    return messages;
}

const QString &completionBasePrompt()
{
    static const QString prompt = makeCompletionBasePrompt();
    return prompt;
}

std::optional<QString> getInitialBasePrompts(BotAPIType apiType)
{
    if (apiType == BotAPIType::chatgpt)
        return messagesJsonText(initialChatBaseMessages());
    if (apiType == BotAPIType::completions)
        return completionBasePrompt();
    return std::nullopt;
}

WrappedID makeTimeIdentifier(const QDateTime &now)
{
    // 1766300000250 ms becomes "1766300000.250" and loses one zero; 1766300000000 ms becomes
    // "1766300000.000" and stops at "1766300000.0".
    QString text = QString::number(double(now.toMSecsSinceEpoch()) / 1000.0, 'f', 3);
    // Shortest form that still reads back: trailing zeros off, one fraction digit kept.
    while (text.endsWith(u'0') && !text.endsWith(QLatin1String(".0")))
        text.chop(1);
    return WrappedID(text);
}

Bot makeChatBot(const std::optional<QString> &title, const QList<ChatMessage> &baseMessages,
    const QList<UserCommonWord> &commonWords, std::optional<bool> accompanyWithContext,
    std::optional<qint64> contextNum)
{
    // One instant supplies the identifier, the bot's time and the prompt's date. The date is the
    // local one, so around midnight it can differ from the UTC day.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString basePrompt
        = messagesJsonText(baseSystemMessages(baseMessages, now.toLocalTime().date()));
    return Bot(makeTimeIdentifier(now), title, false, BotAPIType::chatgpt,
        defaultStoredRequest(BotAPIType::chatgpt), basePrompt, QList<UserChatGPTPair>(),
        commonWords, now, accompanyWithContext, contextNum);
}

} // namespace quillora
