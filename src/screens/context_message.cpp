/*
 * Converts between a bot's base messages and the editor's rows. contextMessages() gives the
 * messages fresh ids on the way in; after the edits basePromptText() strips the ids again and
 * gives the prompt text in the form the bot's type needs. firstText() and setFirstText() let a row
 * be edited as one text although a message may hold several parts.
 */
#include "screens/context_message.h"

#include "bots/bot_request.h"
#include "modelapi/json_io.h"
#include "store/bot.h"

#include <QUuid>

namespace quillora {

QString ContextMessage::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QList<ContextMessage> ContextMessage::wrapAll(const QList<ChatMessage> &messages)
{
    QList<ContextMessage> rows;
    rows.reserve(messages.size());
    for (const ChatMessage &m : messages)
        rows.append(ContextMessage {newId(), m});
    return rows;
}

QList<ChatMessage> ContextMessage::unwrapAll(const QList<ContextMessage> &rows)
{
    QList<ChatMessage> messages;
    messages.reserve(rows.size());
    for (const ContextMessage &row : rows)
        messages.append(row.message);
    return messages;
}

QJsonObject ContextMessage::toJson() const
{
    return QJsonObject {{QStringLiteral("id"), id}, {QStringLiteral("message"), message.toJson()}};
}

ContextMessage ContextMessage::fromJson(const QJsonObject &object)
{
    // Only an absent key counts as not found: a JSON null is present, so "id": null fails the type
    // check below instead.
    const auto member = [&](const QString &key) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined())
            throw JsonReadError(JsonReadError::Kind::KeyNotFound, key);
        return value;
    };
    const QJsonValue id = member(QStringLiteral("id"));
    if (!id.isString())
        throw JsonReadError(JsonReadError::Kind::TypeMismatch, QStringLiteral("id"));
    const QJsonValue message = member(QStringLiteral("message"));
    if (!message.isObject())
        throw JsonReadError(JsonReadError::Kind::TypeMismatch, QStringLiteral("message"));
    return ContextMessage {id.toString(), ChatMessage::fromJson(message.toObject())};
}

QString ContextMessage::firstText() const
{
    for (const ChatMessage::Content &part : message.content.value_or(QList<ChatMessage::Content>()))
        if (const QString *text = part.textValue())
            return *text;
    return {};
}

void ContextMessage::setFirstText(const QString &text)
{
    // Works on a copy because content may be unset. With the parts image, "a", "b" the new text
    // "c" gives image, "c", "b".
    QList<ChatMessage::Content> parts = message.content.value_or(QList<ChatMessage::Content>());
    for (ChatMessage::Content &part : parts) {
        if (part.isText()) {
            part = ChatMessage::Content::text(text);
            message.content = parts;
            return;
        }
    }
    parts.prepend(ChatMessage::Content::text(text));
    message.content = parts;
}

QList<ContextMessage> contextMessages(const Bot &bot)
{
    return ContextMessage::wrapAll(requestBaseMessages(bot));
}

QString basePromptText(const Bot &bot, const QList<ContextMessage> &rows, bool changed)
{
    // The rows "a" and "b" become two lines, whether changed or not; without rows the text is
    // empty.
    if (bot.apiType == BotAPIType::completions) {
        QStringList texts;
        for (const ContextMessage &row : rows)
            texts.append(row.firstText());
        return texts.join(QLatin1Char('\n'));
    }
    // Rows read from a chat prompt are written out as JSON even when unchanged; otherwise an
    // untouched prompt is returned as it was, so opening and saving does not overwrite it.
    const bool readFromPrompt
        = bot.apiType == BotAPIType::chatgpt && basePromptMessages(bot).has_value();
    if (!readFromPrompt && !changed)
        return bot.basePrompt;
    return messagesJsonText(ContextMessage::unwrapAll(rows));
}

} // namespace quillora
