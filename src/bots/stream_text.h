#pragma once

#include "modelapi/chat.h"
#include "modelapi/completion.h"

namespace quillora {

// One read-only view of any answer of the model API, a streamed piece or a whole answer, of
// the chat or the completion endpoint, so the exchange is written once for both.
struct StreamText
{
    QString model;
    std::optional<QString> text;
    std::optional<Usage> usage;
    // The account record the relay returns, as it sent it.
    std::optional<QJsonObject> user;
    std::optional<QList<ChatMessage::FunctionCall>> functionCalls;
    std::optional<QString> finishReason;
    QStringList imageUrls;
};

// Text: per choice the first of its text, its message's text, its delta's text, joined;
// finish reasons joined; function calls from the message, else the delta.
[[nodiscard]] StreamText streamText(const Chat &chat);
// The first choice's text; no user, function calls or finish reason.
[[nodiscard]] StreamText streamText(const Completion &completion);

} // namespace quillora
