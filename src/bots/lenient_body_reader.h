#pragma once

#include "modelapi/chat_request.h"
#include "modelapi/completion.h"

#include <QByteArray>
#include <QJsonObject>

#include <optional>

namespace quillora {

// Request bodies read the forgiving way bots keep them: a missing key or a null takes the
// body's default, a text holding a number, a Boolean or a JSON array or object is read as that
// value, and both the stored and the snake_case key of a field are accepted. The bot editor
// hands every parameter back as text, so "0.6", "1" and "[...]" must come back typed.
[[nodiscard]] ChatRequestBody readChatBody(const QJsonObject &object);
[[nodiscard]] CompletionRequestBody readCompletionBody(const QJsonObject &object);

// Nothing when the bytes are no JSON object (a bare array, a number, broken text).
[[nodiscard]] std::optional<ChatRequestBody> readChatBody(const QByteArray &bytes);
[[nodiscard]] std::optional<CompletionRequestBody> readCompletionBody(const QByteArray &bytes);

// One message list read leniently: an array, or the JSON text of one; entries that are no
// message are skipped.
[[nodiscard]] QList<ChatMessage> readMessages(const QJsonValue &value);

} // namespace quillora
