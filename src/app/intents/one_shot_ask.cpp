/*
 * Turns one question into a typed request and sends it by one of two routes: through the
 * conversation, which records the exchange, or straight to a client's request handler. The checks
 * on the request come first, so a mismatch ends with an empty-handed reply before anything is
 * awaited.
 */
#include "app/intents/one_shot_ask.h"

#include "bots/default_requests.h"
#include "bots/stream_text.h"
#include "chat/exchange_bookkeeping.h"

#include "json/lone_surrogates.h"

namespace quillora {

namespace {

template<class Result, class Req>
QCoro::Task<ChatReply> askUnrecorded(RequestHandler handler, Req request, StreamHandle *handle)
{
    // Set by either catch and read after both, so the two kinds of failure share one exit.
    std::optional<exchange::FailureText> failure;
    QString answer;
    try {
        // Stands in when the caller gave no handle; it is declared inside the try block so that it
        // outlives the await.
        StreamHandle own;
        auto task = handler.template perform<Result>(request, handle ? handle : &own);
        const QList<Result> values = co_await std::move(task);
        for (const Result &value : values)
            answer += streamText(value).text.value_or(QString());
        // Done on the joined text, where a surrogate pair split between two results has its halves
        // together again.
        json::replaceLoneSurrogates(answer);
    } catch (const ModelApiError &error) {
        failure = exchange::failureText(error);
    } catch (const std::exception &error) {
        failure = exchange::FailureText {QString::fromUtf8(error.what())};
    }
    if (failure) {
        if (failure->wantsSignIn)
            ViewModel::requestSignIn();
        co_return ChatReply::failed(failure->text);
    }
    // No text at all is no answer, not a cancelled one.
    if (answer.isEmpty())
        co_return ChatReply::nothing();
    co_return ChatReply::answer(answer);
}

} // namespace

QCoro::Task<ChatReply> askOnce(ViewModel &conversation, BotAPIType apiType, QString text,
    double temperature, bool record, std::optional<QString> model, StreamHandle *handle)
{
    // The text is not moved here, because the recorded route passes it on again.
    std::optional<TypedRequest> made
        = makeRequest(apiType, false, &conversation.prompter(), text, temperature);
    if (!made)
        co_return ChatReply::nothing();
    const bool chat = std::holds_alternative<CreateChatRequest>(*made);
    if (chat != (conversation.pairKind() == ViewModel::PairKind::Chat))
        co_return ChatReply::nothing();
    // An empty name counts as none given, and a request without body data keeps what it was made
    // with.
    if (model && !model->isEmpty()) {
        if (auto *request = std::get_if<CreateChatRequest>(&*made); request && request->bodyData)
            request->bodyData->model = *model;
        if (auto *request = std::get_if<CreateCompletionRequest>(&*made);
            request && request->bodyData)
            request->bodyData->model = *model;
    }
    // Only a recorded question must match the bot's own API type; an unrecorded one may use
    // another type of the same pair kind.
    if (record) {
        if (apiType != conversation.initialBot().apiType)
            co_return ChatReply::nothing();
        auto task = conversation.sendRequest(text, {}, false, std::move(*made));
        co_return co_await std::move(task);
    }
    auto ready = conversation.readyForClient();
    co_await std::move(ready);
    const Client client = conversation.makeClient();
    if (chat) {
        auto task = askUnrecorded<Chat>(
            client.chats->requestHandler, std::get<CreateChatRequest>(std::move(*made)), handle);
        co_return co_await std::move(task);
    }
    auto task = askUnrecorded<Completion>(client.completions->requestHandler,
        std::get<CreateCompletionRequest>(std::move(*made)), handle);
    co_return co_await std::move(task);
}

} // namespace quillora
