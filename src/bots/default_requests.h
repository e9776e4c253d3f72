#pragma once

#include "modelapi/chat_request.h"
#include "modelapi/completion.h"
#include "store/bot.h"

#include <QDate>
#include <QFuture>
#include <memory>
#include <variant>

namespace quillora {

class Prompter;

// A typed request of one of the two kinds that a bot's stored request can hold.
using TypedRequest = std::variant<CreateChatRequest, CreateCompletionRequest>;

// The request of an API type from the settings ("defaultGPTModelName" when it names one of the
// type's models, "default_stops_key", "api_maxTokens", "presencePenalty"). With a context
// builder the messages (or the prompt) are its base prompt and the text, never the history.
// Nothing for the types without a typed body, or when the body cannot be encoded.
[[nodiscard]] std::optional<TypedRequest> makeRequest(BotAPIType apiType, bool stream,
    const Prompter *prompter, const std::optional<QString> &text, double temperature);
[[nodiscard]] std::optional<CreateChatRequest> makeChatRequest(
    bool stream, const Prompter *prompter, const std::optional<QString> &text, double temperature);
[[nodiscard]] std::optional<CreateCompletionRequest> makeCompletionRequest(
    bool stream, const Prompter *prompter, const std::optional<QString> &text, double temperature);

// The stored request text of the type's default request ("api_stream_mode",
// "api_temperature"); nothing for types without a request.
[[nodiscard]] std::optional<QString> defaultStoredRequest(BotAPIType apiType);

// Why the chat engine cannot send a message for the bot: a type it has no request for, or no
// usable stored request. Empty when nothing stands in the way.
[[nodiscard]] QString sendRefusal(const Bot &bot);

// The stored request text of any typed request; nothing when it does not encode.
[[nodiscard]] std::optional<QString> storedRequestEncodeString(const Request &request);
[[nodiscard]] std::optional<QString> storedRequestEncodeString(const TypedRequest &request);
// The same text in UTF-8, as a bot keeps it.
[[nodiscard]] QByteArray storedRequestUtf8(const TypedRequest &request);
// The same made on a worker thread: a request holding a long history takes longer to encode
// than a frame lasts.
[[nodiscard]] QFuture<QByteArray> storedRequestUtf8Later(TypedRequest request);

// "yyyy-MM-dd" of the calendar date (never the week-based year).
[[nodiscard]] QString currentDateText(const QDate &date = QDate::currentDate());

// One system message ("defautl_ssys_mess" + ". " + the given system texts joined by "." +
// " Current date: " + the date), then the given user, assistant and function messages
// reduced to role and content.
[[nodiscard]] QList<ChatMessage> baseSystemMessages(
    const QList<ChatMessage> &messages, const QDate &date = QDate::currentDate());
// The completion prompt header with one example exchange, for the given date.
[[nodiscard]] QString makeCompletionBasePrompt(const QDate &date = QDate::currentDate());
// Both computed once per run, at first use, so every bot made in one run carries one date.
[[nodiscard]] const QList<ChatMessage> &initialChatBaseMessages();
[[nodiscard]] const QString &completionBasePrompt();

// The initial base prompt of the type: the chat base messages as JSON text, the completion
// prompt, nothing for other types.
[[nodiscard]] std::optional<QString> getInitialBasePrompts(BotAPIType apiType);

// A chat bot from base messages (base prompt dated today), not stored.
[[nodiscard]] Bot makeChatBot(const std::optional<QString> &title,
    const QList<ChatMessage> &baseMessages, const QList<UserCommonWord> &commonWords,
    std::optional<bool> accompanyWithContext, std::optional<qint64> contextNum);

// The identifier of a bot made now: seconds since 1970 in their shortest decimal form, always
// with a fraction ("1766300000.25", "1766300000.0").
[[nodiscard]] WrappedID makeTimeIdentifier(const QDateTime &now);

} // namespace quillora
