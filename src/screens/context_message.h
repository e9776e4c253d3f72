#pragma once

#include "modelapi/chat_message.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace quillora {

class Bot;

// One of a bot's fixed context messages as a row of the editor: the message and an id that
// lives only in memory, so rows keep their identity while others come and go.
struct ContextMessage
{
    QString id = newId();
    ChatMessage message;

    // A new random UUID, upper-case, without braces.
    [[nodiscard]] static QString newId();

    // Every call gives new ids.
    [[nodiscard]] static QList<ContextMessage> wrapAll(const QList<ChatMessage> &messages);
    [[nodiscard]] static QList<ChatMessage> unwrapAll(const QList<ContextMessage> &rows);

    // {"id": …, "message": …}.
    [[nodiscard]] QJsonObject toJson() const;
    // Both keys are required; throws JsonReadError naming the key.
    [[nodiscard]] static ContextMessage fromJson(const QJsonObject &object);

    // The text of the first text part, or the empty text.
    [[nodiscard]] QString firstText() const;
    // Replaces the first text part (adding one in front when there is none); image parts stay.
    void setFirstText(const QString &text);
};

// The rows of a bot's base messages, each with a new id.
[[nodiscard]] QList<ContextMessage> contextMessages(const Bot &bot);

// The base prompt text to store for the edited rows. A completion bot keeps plain text (the
// rows' texts joined by newlines); a chat bot gets the messages' JSON array. A base prompt the
// rows were not read from stays as it is while the rows are unchanged.
[[nodiscard]] QString basePromptText(
    const Bot &bot, const QList<ContextMessage> &rows, bool changed);

} // namespace quillora
