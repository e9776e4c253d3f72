#pragma once

#include "bots/stream_text.h"
#include "modelapi/chat_message.h"
#include "modelapi/model.h"
#include "modelapi/model_api_error.h"
#include "modelapi/request.h"
#include "modelapi/usage.h"
#include "store/user_chat_core_usage.h"

#include <QJsonObject>

#include <optional>

namespace quillora {

class Gpt3Tokenizer;

// The steps that close one model exchange: token estimates, the usage that the answer or the
// relay reports, the usage record kept with the history, and the text a failure shows.
namespace exchange {

// Token counts of an estimate are the byte-pair count times this factor.
inline constexpr double kEstimateFactor = 1.3;
// The model name of a usage record that names none.
inline constexpr auto kFallbackModelName = "gpt-3.5-turbo";

inline constexpr auto kCancelledText = "回复取消";
inline constexpr auto kEmptyReplyText = "用户取消";
inline constexpr auto kNotSignedInText = "未登录";
// A failure whose server gave no text of its own still reads as a failure.
inline constexpr auto kGenericFailureText = "请求失败";

// prompt = total = count × factor (cut to a whole number); no text gives zeros.
[[nodiscard]] Usage estimatePromptUsage(const std::optional<QString> &promptText, Gpt3Tokenizer &tokenizer,
                                        double factor = kEstimateFactor);
// completion = count of the answer × factor; total = prompt + completion.
void estimateCompletionUsage(Usage &usage, const QString &reply, Gpt3Tokenizer &tokenizer,
                             double factor = kEstimateFactor);

// The text a chunk adds to the answer: its text, else its function calls as
// "name:arguments" joined by ";"; nothing for a chunk without either.
[[nodiscard]] std::optional<QString> fragmentText(const StreamText &chunk);

// "x-quillora-tokens" as a JSON object of whole numbers; nothing when missing, not an object,
// or any member is no whole number.
[[nodiscard]] std::optional<Usage> tokensHeader(const HeaderList &headers);
// "x-quillora-user" as a JSON object.
[[nodiscard]] std::optional<QJsonObject> userHeader(const HeaderList &headers);

// Where the final counts come from: what the answer reported stays; else the relay's header;
// else the answer is estimated. Answer counts are never mixed with an estimate.
void completeUsage(std::optional<Usage> &usage, bool usageFromAnswer, const std::optional<HeaderList> &headers,
                   const QString &reply, Gpt3Tokenizer &tokenizer, double factor = kEstimateFactor);

[[nodiscard]] std::optional<UserChatCoreUsage> makeCoreUsage(const std::optional<Usage> &usage,
                                                             const std::optional<QString> &modelName);

// Every match of "(miscrsoft|Azure)", any letter case, removed; nothing else changes.
[[nodiscard]] QString stripProviderNames(const QString &text);

struct FailureText
{
    QString text;
    // The product server said the user is not signed in: the sign-in sheet is due.
    bool wantsSignIn = false;
};
// The row text of a failed exchange (provider names already removed). Never empty text for a
// server that gave none: that reads as kGenericFailureText.
[[nodiscard]] FailureText failureText(const ModelApiError &error);
// The same for an answer that ended without any text: the finish reasons when there were
// some, else kEmptyReplyText.
[[nodiscard]] FailureText emptyReplyText(const QString &finishReasons);

// Tokens left for the answer of a chat request: the model's limit less the byte-pair count of
// the messages (with the per-message framing the API adds, and 765 per image). Nothing when
// fewer than kMinAnswerTokens would be left, so the server's own default applies rather than
// a request that cannot be answered.
inline constexpr qint64 kMinAnswerTokens = 16;
[[nodiscard]] qint64 messageTokens(const QList<ChatMessage> &messages, Gpt3Tokenizer &tokenizer);
[[nodiscard]] std::optional<qint64> maxAnswerTokens(qint64 contextLimit, qint64 promptTokens);

} // namespace exchange

} // namespace quillora
