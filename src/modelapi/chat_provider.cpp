/*
 * Turns a flat list of chat parameters into one request and sends it, as a single awaited exchange
 * or as a stream. Both paths build, copy the request out, then send, so the caller still has it if
 * the exchange fails later. The method called, not the stream flag, decides how the answer is
 * read.
 */
#include "modelapi/chat_provider.h"

namespace quillora {

QCoro::Task<Chat> ChatProvider::create(const ModelID &model, const QList<ChatMessage> &messages,
    const std::optional<QList<ChatFunction>> &functions, double temperature, double topP, qint64 n,
    bool stream, const QStringList &stops, std::optional<qint64> maxTokens, double presencePenalty,
    double frequencyPenalty, const QMap<QString, qint64> &logitBias,
    const std::optional<QString> &user, std::optional<CreateChatRequest> &builtRequest) const
{
    // In this coroutine a throw from make is held in the returned task and surfaces when that is
    // awaited.
    CreateChatRequest request
        = CreateChatRequest::make(model.id(), messages, functions, temperature, topP, n, stream,
            stops, maxTokens, presencePenalty, frequencyPenalty, logitBias, user);
    builtRequest = request;
    auto task = performJoiningChoices(request);
    co_return co_await std::move(task);
}

ResponseStream<Chat> ChatProvider::stream(const ModelID &model, const QList<ChatMessage> &messages,
    const std::optional<QList<ChatFunction>> &functions, double temperature, double topP, qint64 n,
    bool stream, const QStringList &stops, std::optional<qint64> maxTokens, double presencePenalty,
    double frequencyPenalty, const QMap<QString, qint64> &logitBias,
    const std::optional<QString> &user, std::optional<CreateChatRequest> &builtRequest) const
{
    // This is no coroutine, so a throw from make leaves the call directly.
    CreateChatRequest request
        = CreateChatRequest::make(model.id(), messages, functions, temperature, topP, n, stream,
            stops, maxTokens, presencePenalty, frequencyPenalty, logitBias, user);
    builtRequest = request;
    return requestHandler.stream<Chat>(request);
}

} // namespace quillora
