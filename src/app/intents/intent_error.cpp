/*
 * Turns the reasons an intent gives no answer into errors that can cross D-Bus and be rebuilt on
 * the other side. The sender's error goes out as dbusName() and dbusMessage(), a name with a fixed
 * prefix and a text of lines; the receiver's fromDBus() reads both back. The two directions share
 * one table of names and one line layout, so a change to either must be made on both sides. The
 * partial answer and the candidates' titles do not travel.
 */
#include "app/intents/intent_error.h"

#include <QCoreApplication>

namespace quillora {

namespace {

constexpr auto kErrorPrefix = "org.quillora.Quillora.Error.";

struct KindName
{
    IntentError::Kind kind;
    const char *name;
};

// Each Kind needs its row: without one, dbusName() returns an empty name and the receiver takes
// the error for RequestFailed.
constexpr KindName kKindNames[] = {
    {IntentError::Kind::NeedsValue, "NeedsValue"},
    {IntentError::Kind::PromptTooLong, "PromptTooLong"},
    {IntentError::Kind::Ambiguous, "Ambiguous"},
    {IntentError::Kind::NotFound, "NotFound"},
    {IntentError::Kind::RequestFailed, "RequestFailed"},
    {IntentError::Kind::NoAnswer, "NoAnswer"},
    {IntentError::Kind::StoreFailed, "StoreFailed"},
    {IntentError::Kind::TitleTooLong, "TitleTooLong"},
};

// The message carries no parameter name, so it is recovered by comparing the dialog with this
// process's own translated texts. Whatever matches none of the three counts as a request for the
// prompt.
QString parameterForDialog(const QString &dialog)
{
    if (dialog == intentText(intent_texts::kNeedsTitle))
        return QStringLiteral("title");
    if (dialog == intentText(intent_texts::kNeedsModel))
        return QStringLiteral("model");
    if (dialog == temperatureRangeText())
        return QStringLiteral("temperature");
    return QStringLiteral("prompts");
}

} // namespace

// One line per candidate; an answer's own line breaks and tabs would break the form.
QString candidateExcerpt(QString text)
{
    // Each replacement is one character for one, so the length tested below is that of the
    // original text; a "\r\n" becomes two spaces.
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    constexpr qsizetype kExcerpt = 80;
    // A text of 100 characters becomes 81, the first 80 and the mark; one of exactly 80 stays
    // whole.
    if (text.size() > kExcerpt)
        text = text.left(kExcerpt) + QStringLiteral("…");
    return text;
}

QString intentText(const char *source)
{
    return QCoreApplication::translate("Intents", source);
}

QString temperatureRangeText()
{
    return QCoreApplication::translate("Intents", "随机性必须是 0 到 2 之间的数");
}

QString exchangeNotSavedText()
{
    return QCoreApplication::translate("Intents", "❌ 对话保存失败");
}

QString OpenAIItentError::text() const
{
    return QCoreApplication::translate("Intents", "当前字数 %1 超过了最大长度").arg(m_count);
}

// m_what is built from m_message, since the parameter has already been moved from. This relies on
// m_message being declared before m_what. It holds the UTF-8 bytes because what() returns a
// pointer that must live as long as the error.
IntentError::IntentError(Kind kind, QString message)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_what(m_message.toUtf8())
{
}

IntentError IntentError::needsValue(QString parameter, QString dialog, QStringList offered)
{
    IntentError e(Kind::NeedsValue, std::move(dialog));
    e.m_parameter = std::move(parameter);
    e.m_offered = std::move(offered);
    return e;
}

IntentError IntentError::tooLong(const OpenAIItentError &error)
{
    return IntentError(Kind::PromptTooLong, error.text());
}

IntentError IntentError::ambiguous(QList<ConversationCandidate> candidates)
{
    IntentError e(Kind::Ambiguous, intentText(intent_texts::kWhichOne));
    e.m_parameter = QStringLiteral("title");
    e.m_candidates = std::move(candidates);
    return e;
}

IntentError IntentError::notFound(QString identifier, QList<ConversationCandidate> candidates)
{
    IntentError e(
        Kind::NotFound, QCoreApplication::translate("Intents", "没有这个对话：%1").arg(identifier));
    e.m_parameter = QStringLiteral("title");
    e.m_candidates = std::move(candidates);
    return e;
}

IntentError IntentError::requestFailed(QString message, QString partial)
{
    IntentError e(Kind::RequestFailed, std::move(message));
    e.m_partial = std::move(partial);
    return e;
}

QString IntentError::dbusName() const
{
    for (const KindName &k : kKindNames) {
        if (k.kind == m_kind)
            return QLatin1String(kErrorPrefix) + QLatin1String(k.name);
    }
    return {};
}

// Gives nothing for a foreign prefix and also for a known prefix with an unlisted ending, such as
// the service's "Internal".
std::optional<IntentError::Kind> IntentError::kindFromDBusName(const QString &name)
{
    if (!name.startsWith(QLatin1String(kErrorPrefix)))
        return std::nullopt;
    // The prefix is 28 characters long, so "org.quillora.Quillora.Error.NotFound" leaves
    // "NotFound".
    const QStringView rest = QStringView(name).mid(qsizetype(qstrlen(kErrorPrefix)));
    for (const KindName &k : kKindNames) {
        if (rest == QLatin1String(k.name))
            return k.kind;
    }
    return std::nullopt;
}

QString IntentError::dbusMessage() const
{
    QStringList lines {m_message};
    for (const QString &value : m_offered)
        lines.append(value);
    for (const ConversationCandidate &c : m_candidates) {
        // Written in UTC, the time names the same instant in whatever zone it is read; this format
        // drops the milliseconds. An absent last answer leaves the third field empty, but its tab
        // is still written.
        lines.append(c.identifier + QLatin1Char('\t') + c.timestamp.toUTC().toString(Qt::ISODate)
            + QLatin1Char('\t') + candidateExcerpt(c.lastAnswer.value_or(QString())));
    }
    return lines.join(QLatin1Char('\n'));
}

IntentError IntentError::fromDBus(const QString &name, const QString &message)
{
    const std::optional<Kind> kind = kindFromDBusName(name);
    // An unknown name still gives an error that can be shown, with the message kept whole.
    if (!kind)
        return IntentError(Kind::RequestFailed, message);
    QStringList lines = message.split(QLatin1Char('\n'));
    // Splitting keeps empty parts, so even an empty message yields one line to take.
    IntentError e(*kind, lines.takeFirst());
    switch (*kind) {
    case Kind::NeedsValue:
        e.m_parameter = parameterForDialog(e.m_message);
        e.m_offered = lines;
        break;
    case Kind::Ambiguous:
    case Kind::NotFound:
        e.m_parameter = QStringLiteral("title");
        for (const QString &line : std::as_const(lines)) {
            const QStringList parts = line.split(QLatin1Char('\t'));
            // dbusMessage() writes three fields, so a shorter line is no candidate and is passed
            // over.
            if (parts.size() < 3)
                continue;
            ConversationCandidate c;
            c.identifier = parts[0];
            c.timestamp = QDateTime::fromString(parts[1], Qt::ISODate);
            // An empty field is read as no last answer, so an answer that was itself empty also
            // comes back absent.
            if (!parts[2].isEmpty())
                c.lastAnswer = parts[2];
            e.m_candidates.append(c);
        }
        break;
    default:
        // A failure's message may span lines; keep it whole.
        if (!lines.isEmpty())
            e = IntentError(*kind, message);
        break;
    }
    return e;
}

} // namespace quillora
