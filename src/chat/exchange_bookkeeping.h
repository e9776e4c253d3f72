#pragma once

#include "bots/stream_text.h"
#include "chat/markdown_stream_parser.h"
#include "modelapi/chat_message.h"
#include "modelapi/model.h"
#include "modelapi/model_api_error.h"
#include "modelapi/request.h"
#include "modelapi/usage.h"
#include "store/user_chat_core_usage.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QJsonObject>
#include <functional>
#include <optional>

namespace quillora {

class Gpt3Tokenizer;
class RowEdit;

// The steps that close one model exchange: token estimates, the usage that the answer or the
// relay reports, the usage record kept with the history, and the text a failure shows.
namespace exchange {

// Token counts of an estimate are the byte-pair count times this factor.
inline constexpr double kEstimateFactor = 1.3;
// The model name of a usage record that names none.
inline constexpr auto kFallbackModelName = "gpt-3.5-turbo";

inline constexpr auto kCancelledText = QT_TRANSLATE_NOOP("exchange", "回复取消");
// The mark of an exchange whose answer is still arriving; a store reopened after the program
// was killed shows the exchange with it.
inline constexpr auto kUnfinishedText = QT_TRANSLATE_NOOP("exchange", "回复未完成");
// While an answer streams, what has arrived is stored at most this long after it arrived.
inline constexpr qint64 kProgressWriteMs = 2000;
inline constexpr auto kEmptyReplyText = QT_TRANSLATE_NOOP("exchange", "用户取消");
inline constexpr auto kNotSignedInText = "未登录";
// A failure whose server gave no text of its own still reads as a failure.
inline constexpr auto kGenericFailureText = QT_TRANSLATE_NOOP("exchange", "请求失败");
// The texts above as the user reads them, in the interface language.
[[nodiscard]] QString translated(const char *text);

// prompt = total = count × factor (cut to a whole number); no text gives zeros.
[[nodiscard]] Usage estimatePromptUsage(const std::optional<QString> &promptText,
    Gpt3Tokenizer &tokenizer, double factor = kEstimateFactor);
// The same on a worker thread: a prompt holding long answers takes longer than a frame lasts.
[[nodiscard]] QFuture<Usage> estimatePromptUsageLater(std::optional<QString> promptText);
// completion = count of the answer (its parts joined) × factor; total = prompt + completion.
void estimateCompletionUsage(Usage &usage, std::initializer_list<QStringView> reply,
    Gpt3Tokenizer &tokenizer, double factor = kEstimateFactor);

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
void completeUsage(std::optional<Usage> &usage, bool usageFromAnswer,
    const std::optional<HeaderList> &headers, std::initializer_list<QStringView> reply,
    Gpt3Tokenizer &tokenizer, double factor = kEstimateFactor);

[[nodiscard]] std::optional<UserChatCoreUsage> makeCoreUsage(
    const std::optional<Usage> &usage, const std::optional<QString> &modelName);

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

// Markdown is parsed again at most this often while an answer streams, and at the latest when
// this much text has arrived since, so a fast stream never hands the parser a large piece.
inline constexpr qint64 kMarkdownIntervalMs = 50;
inline constexpr qsizetype kMarkdownStepLength = 16 * 1024;
// An answer longer than this many characters is cut off: no view shows such a text, and
// without a limit a runaway stream ends the program.
inline constexpr qsizetype kMaxAnswerLength = 128 * 1024 * 1024;

// The running account of one exchange's answer and the row that shows it: text, usage,
// finish reasons, model, images and when the Markdown is parsed again. The row's text is the
// only copy of the answer; each chunk only appends to it, so a chunk costs the same late in a
// long answer as early on.
class Tally
{
public:
    // estimate: the prompt's estimated usage; fallbackModel: the request's model.
    Tally(std::optional<Usage> estimate, std::optional<QString> fallbackModel,
        qint64 markdownIntervalMs = kMarkdownIntervalMs,
        qsizetype maxAnswerLength = kMaxAnswerLength);

    // Users the answer reports go here (the signed-in user's record).
    void setUserSink(std::function<void(const QJsonObject &)> sink)
    {
        m_userSink = std::move(sink);
    }
    // The prompt's estimate, made once the request is out; usage the answer reported stays.
    void setEstimate(std::optional<Usage> estimate, RowEdit &row);
    // Off: the row gets no Markdown blocks, while streaming or at its end.
    void setParsesMarkdown(bool on) { m_parsesMarkdown = on; }
    // Called when blocks parsed off the window's thread are ready for takeMarkdown().
    void setMarkdownReady(std::function<void()> ready)
    {
        m_parser.setReadyHandler(std::move(ready));
    }
    // Gives the row the blocks parsed off the window's thread, while the answer streams.
    void takeMarkdown(RowEdit &row);

    // One chunk of a streamed answer. False when it would take the answer past the limit: the
    // chunk is left out and the exchange is to end with tooLong().
    bool addStreamed(const StreamText &chunk, RowEdit &row);
    // The answers of an exchange that was not streamed: their texts, their usages added up, over
    // every call of the exchange.
    bool addWhole(const QList<StreamText> &answers, RowEdit &row);

    [[nodiscard]] bool tooLong() const { return m_tooLong; }
    [[nodiscard]] const std::optional<Usage> &usage() const { return m_usage; }
    [[nodiscard]] bool usageFromAnswer() const { return m_usageFromAnswer; }
    [[nodiscard]] const QString &finishReasons() const { return m_finishReasons; }
    [[nodiscard]] std::optional<QString> modelName() const
    {
        return m_model ? m_model : m_fallbackModel;
    }
    [[nodiscard]] const std::optional<QString> &fallbackModel() const { return m_fallbackModel; }
    [[nodiscard]] const QStringList &images() const { return m_images; }

    // No more text comes: the row's text gives back the room it kept for growing (before
    // anything shares it, or that would copy it).
    void settle(RowEdit &row);
    // The final usage of a finished answer (see completeUsage) and the failure of one that
    // gave no text.
    std::optional<FailureText> complete(const QString &shown,
        const std::optional<HeaderList> &headers, bool streamed, Gpt3Tokenizer &tokenizer);
    // The same usage counted on a worker thread, since a long answer takes longer to count
    // than a frame lasts; the tally is left as it is, for complete() with the result.
    [[nodiscard]] QFuture<std::optional<Usage>> completedUsageLater(
        const QString &shown, const std::optional<HeaderList> &headers) const;
    std::optional<FailureText> complete(const QString &shown,
        const std::optional<HeaderList> &headers, bool streamed, std::optional<Usage> completed);
    // The row of an answer that arrived whole, and of one that failed (keeping what arrived).
    void finishAnswered(RowEdit &row, const QDateTime &stamp);
    void finishFailed(RowEdit &row, const QString &error, const QDateTime &stamp);

private:
    bool append(QStringView piece, RowEdit &row);
    void parseMarkdown(RowEdit &row);
    void finishRow(RowEdit &row, const QDateTime &stamp);

    std::optional<Usage> m_usage;
    bool m_usageFromAnswer = false;
    std::optional<Usage> m_reportedWhole;
    QString m_finishReasons;
    std::optional<QString> m_fallbackModel;
    std::optional<QString> m_model;
    QStringList m_images;
    // The blanks before the first shown character and those at the end not shown (yet): the
    // row shows the answer trimmed at both ends.
    QString m_leadingSpace;
    QString m_pendingSpace;
    qsizetype m_length = 0; // of the answer as received
    qsizetype m_parsedLength = 0;
    qsizetype m_maxLength;
    bool m_tooLong = false;
    MarkdownStreamParser m_parser;
    bool m_parsesMarkdown = true;
    QElapsedTimer m_sinceParse;
    qint64 m_parseInterval;
    std::function<void(const QJsonObject &)> m_userSink;
};

} // namespace exchange

} // namespace quillora
