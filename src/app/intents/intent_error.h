#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <exception>
#include <optional>

namespace quillora {

// The texts the intents show the user.
namespace intent_texts {
inline constexpr auto kAskTitle = QT_TRANSLATE_NOOP("Intents", "来自Siri");
inline constexpr auto kNeedsPrompt = QT_TRANSLATE_NOOP("Intents", "请说出新的问题");
inline constexpr auto kNeedsTitle = QT_TRANSLATE_NOOP("Intents", "请说出对话标题");
inline constexpr auto kNeedsModel = QT_TRANSLATE_NOOP("Intents", "必须提供模型");
inline constexpr auto kWhichOne = QT_TRANSLATE_NOOP("Intents", "哪一个？");
inline constexpr auto kNoAnswer
    = QT_TRANSLATE_NOOP("Intents", "抱歉，发生错误，请返回主应用查看信息");
} // namespace intent_texts

// One of the texts above in the user's language.
[[nodiscard]] QString intentText(const char *source);
// A candidate's last answer as it is listed: one line of at most 80 characters and "…".
[[nodiscard]] QString candidateExcerpt(QString text);

// The refusal of a temperature the model API does not take (it allows 0 to 2).
[[nodiscard]] QString temperatureRangeText();
// The notice of an answered exchange that the store did not keep.
[[nodiscard]] QString exchangeNotSavedText();

// The error of a prompt longer than the "api_maxTokens" setting allows.
class OpenAIItentError
{
public:
    [[nodiscard]] static OpenAIItentError exceedMaxPromptsToken(qsizetype count)
    {
        return OpenAIItentError(count);
    }
    [[nodiscard]] qsizetype count() const { return m_count; }
    // "当前字数 1025 超过了最大长度"
    [[nodiscard]] QString text() const;

private:
    explicit OpenAIItentError(qsizetype count)
        : m_count(count)
    {
    }
    qsizetype m_count;
};

// One conversation a title could mean, named by its store identifier.
struct ConversationCandidate
{
    QString identifier;
    QString title;
    QDateTime timestamp;
    std::optional<QString> lastAnswer; // absent for a conversation without exchanges

    [[nodiscard]] bool operator==(const ConversationCandidate &other) const = default;
};

// Why an intent gives no answer. Each kind has its own D-Bus error name, so a caller on the
// bus can tell a question it must answer (a missing value, a choice) from a failure.
class IntentError : public std::exception
{
public:
    enum class Kind {
        NeedsValue, // a required parameter is missing or not one of the offered values
        PromptTooLong, // the prompt is longer than the setting allows
        TitleTooLong, // the conversation's title is longer than a title may be
        Ambiguous, // several conversations have the title; choose one by identifier
        NotFound, // the identifier names no conversation of that title
        RequestFailed, // the model request failed; the message is the engine's error text
        NoAnswer, // the engine gave back nothing
        StoreFailed, // the conversation could not be stored
    };

    IntentError(Kind kind, QString message);

    [[nodiscard]] static IntentError needsValue(
        QString parameter, QString dialog, QStringList offered = {});
    [[nodiscard]] static IntentError tooLong(const OpenAIItentError &error);
    [[nodiscard]] static IntentError ambiguous(QList<ConversationCandidate> candidates);
    [[nodiscard]] static IntentError notFound(
        QString identifier, QList<ConversationCandidate> candidates);

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The dialog text alone ("请说出新的问题", "哪一个？", the engine's error text …).
    [[nodiscard]] const QString &message() const { return m_message; }
    // The parameter a NeedsValue error asks for ("model", "prompts", "title", "temperature").
    [[nodiscard]] const QString &parameter() const { return m_parameter; }
    [[nodiscard]] const QStringList &offered() const { return m_offered; }
    [[nodiscard]] const QList<ConversationCandidate> &candidates() const { return m_candidates; }
    // Of a RequestFailed error: the answer's text that had come before the failure; it is kept
    // with the failure in the conversation.
    [[nodiscard]] const QString &partial() const { return m_partial; }
    [[nodiscard]] static IntentError requestFailed(QString message, QString partial);

    // "org.quillora.Quillora.Error.<Kind>"
    [[nodiscard]] QString dbusName() const;
    [[nodiscard]] static std::optional<Kind> kindFromDBusName(const QString &name);
    // The message of the D-Bus error: the dialog text on the first line, then one line per
    // offered value or candidate (identifier, time, last answer, separated by tabs).
    [[nodiscard]] QString dbusMessage() const;
    // The error as read back from a D-Bus error reply.
    [[nodiscard]] static IntentError fromDBus(const QString &name, const QString &message);

    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_message;
    QString m_parameter;
    QStringList m_offered;
    QList<ConversationCandidate> m_candidates;
    QString m_partial;
    QByteArray m_what;
};

} // namespace quillora
