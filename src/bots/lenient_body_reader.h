#pragma once

#include "modelapi/chat_request.h"
#include "modelapi/completion.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quillora {

// A bot's request body read back by the shared lenient decoder, from the stored form, the
// parameter editor (every value a text) or an imported bot file. Nothing when the text is no
// JSON object.
template<class Body>
[[nodiscard]] std::optional<Body> readBody(const QJsonObject &object);
template<class Body>
[[nodiscard]] std::optional<Body> readBody(const QString &text);

extern template std::optional<ChatRequestBody> readBody<ChatRequestBody>(const QJsonObject &);
extern template std::optional<ChatRequestBody> readBody<ChatRequestBody>(const QString &);
extern template std::optional<CompletionRequestBody> readBody<CompletionRequestBody>(const QJsonObject &);
extern template std::optional<CompletionRequestBody> readBody<CompletionRequestBody>(const QString &);

// One message list: an array, or the JSON text of one; entries that are no message are left out.
[[nodiscard]] QList<ChatMessage> readMessages(const QJsonValue &value);

} // namespace quillora
