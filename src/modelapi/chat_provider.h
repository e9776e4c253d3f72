#pragma once

#include "modelapi/chat.h"
#include "modelapi/chat_request.h"
#include "modelapi/handler_provider.h"
#include "modelapi/model.h"

namespace quillora {

struct ChatPair
{
    using Request = CreateChatRequest;
    using Result = Chat;
};

// The chat endpoint. Both operations build the request from every parameter and hand it
// back through `builtRequest` before sending; a request that cannot be built (a number that
// is not finite) fails at once, nothing is sent and `builtRequest` keeps what it held.
class ChatProvider : public HandlerProvider<ChatPair>
{
public:
    using HandlerProvider::HandlerProvider;

    // One exchange read whole; the choices of every answer object in the body are joined
    // into the first one.
    [[nodiscard]] QCoro::Task<Chat> create(const ModelID &model, const QList<ChatMessage> &messages,
        const std::optional<QList<ChatFunction>> &functions, double temperature, double topP,
        qint64 n, bool stream, const QStringList &stops, std::optional<qint64> maxTokens,
        double presencePenalty, double frequencyPenalty, const QMap<QString, qint64> &logitBias,
        const std::optional<QString> &user, std::optional<CreateChatRequest> &builtRequest) const;

    // The answer as a stream of chunks; throws ModelApiError when the request cannot be built.
    [[nodiscard]] ResponseStream<Chat> stream(const ModelID &model,
        const QList<ChatMessage> &messages, const std::optional<QList<ChatFunction>> &functions,
        double temperature, double topP, qint64 n, bool stream, const QStringList &stops,
        std::optional<qint64> maxTokens, double presencePenalty, double frequencyPenalty,
        const QMap<QString, qint64> &logitBias, const std::optional<QString> &user,
        std::optional<CreateChatRequest> &builtRequest) const;
};

} // namespace quillora
