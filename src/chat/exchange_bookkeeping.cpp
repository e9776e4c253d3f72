/*
 * Keeps the account of one model exchange from the prompt's estimate to the finished row. Tally
 * starts from an estimated Usage, takes the answer's text through addStreamed or addWhole, and
 * holds back blanks at both ends so the row shows trimmed text. When the text has ended, complete
 * picks the final counts, directly or with the result of completedUsageLater, and reports a
 * failure for an empty answer; finishAnswered or finishFailed then closes the row. The free
 * functions do the stateless work: counting, reading the relay's headers and wording failures.
 * Counting for long texts runs on pool threads, each with its own tokenizer.
 */
#include "chat/exchange_bookkeeping.h"

#include "chat/gpt3_tokenizer.h"
#include "chat/logging.h"
#include "chat/message_list_model.h"
#include "foundation/freed_memory.h"

#include "json/lone_surrogates.h"
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPromise>
#include <QRegularExpression>
#include <QThreadPool>
#include <cmath>
#include <limits>

namespace quillora::exchange {

namespace {

// Multiplies and cuts towards zero: 7 tokens at factor 1.3 give 9.1, so 9.
qint64 scaled(qsizetype count, double factor)
{
    const double value = double(count) * factor;
    // The bound lies just under 2^63, since casting a double outside the qint64 range is
    // undefined. Written as a negated "less than", the test catches NaN too.
    if (!(value < 9.2e18))
        return std::numeric_limits<qint64>::max();
    return qint64(value);
}

// Adds without wrapping, so huge counts from a server stay at the end of the range instead of
// changing sign. An addition overflows only when both operands have the same sign, so the sign of
// b alone tells which end was passed.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return out;
}

// A missing header, broken JSON and JSON that is not an object all give the same result, nothing,
// so callers need only one check.
std::optional<QJsonObject> objectHeader(const HeaderList &headers, QByteArrayView name)
{
    const auto value = headerValue(headers, name);
    if (!value)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*value, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Accepts 12 and 12.0 but not 12.5 or the string "12". Negative numbers pass. The value goes
// through a double, so whole numbers beyond 2^53 may be rounded.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The range is checked before the cast below, which would be undefined for a value qint64
    // cannot hold.
    if (!std::isfinite(d) || std::floor(d) != d || d < -9.2e18 || d > 9.2e18)
        return std::nullopt;
    return qint64(d);
}

} // namespace

Usage estimatePromptUsage(
    const std::optional<QString> &promptText, Gpt3Tokenizer &tokenizer, double factor)
{
    if (!promptText)
        return {};
    const qint64 estimate = scaled(tokenizer.count(*promptText), factor);
    // The completion stays 0 until estimateCompletionUsage fills it in, so for now the total
    // equals the prompt.
    return Usage {estimate, 0, estimate};
}

QFuture<Usage> estimatePromptUsageLater(std::optional<QString> promptText)
{
    // QPromise can only be moved, while the pool stores its task as a copyable std::function; the
    // shared pointer makes the lambda copyable and keeps the promise alive until the worker is
    // done.
    auto promise = std::make_shared<QPromise<Usage>>();
    QFuture<Usage> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, promptText = std::move(promptText)] {
        Gpt3Tokenizer tokenizer;
        const Usage usage = estimatePromptUsage(promptText, tokenizer);
        // A pool thread keeps no merged pieces of a history it may not see again.
        Gpt3Tokenizer::clearCache();
        // The result goes in before finish(), because a finished promise takes no more results.
        promise->addResult(usage);
        promise->finish();
    });
    return future;
}

// Overwrites completion and total and leaves the prompt alone, so calling it again does not count
// twice. With a prompt of 9 and a reply of 10 tokens, completion becomes 13 and total 22.
void estimateCompletionUsage(
    Usage &usage, std::initializer_list<QStringView> reply, Gpt3Tokenizer &tokenizer, double factor)
{
    const qint64 estimate = scaled(tokenizer.count(reply), factor);
    usage.completionTokens = estimate;
    usage.totalTokens = saturatingAdd(usage.promptTokens, estimate);
}

std::optional<QString> fragmentText(const StreamText &chunk)
{
    // An empty text does not count as text here: such a chunk may still carry function calls,
    // which are then used.
    if (chunk.text && !chunk.text->isEmpty())
        return chunk.text;
    if (!chunk.functionCalls)
        return std::nullopt;
    // Calls named "find" with arguments "{}" and "stop" without arguments become "find:{};stop". A
    // call with neither name nor arguments adds no piece.
    QStringList pieces;
    for (const ChatMessage::FunctionCall &call : *chunk.functionCalls) {
        if (call.name && call.arguments)
            pieces << *call.name + u':' + *call.arguments;
        else if (call.name)
            pieces << *call.name;
        else if (call.arguments)
            pieces << *call.arguments;
    }
    const QString joined = pieces.join(u';');
    if (!joined.isEmpty())
        return joined;
    // Either an empty text or none is left, and the caller gets whichever the chunk had.
    return chunk.text;
}

std::optional<Usage> tokensHeader(const HeaderList &headers)
{
    const auto object = objectHeader(headers, "x-quillora-tokens");
    if (!object)
        return std::nullopt;
    // All members are checked, not just the three read below, so one unrelated member holding a
    // string rejects the whole header.
    for (auto it = object->begin(); it != object->end(); ++it) {
        if (!wholeNumber(it.value()))
            return std::nullopt;
    }
    // An absent count reads as 0 and the total is not derived: {"promptTokens":5} gives 5, 0, 0.
    const auto read = [&](const char *key) {
        return wholeNumber(object->value(QLatin1String(key))).value_or(0);
    };
    return Usage {read("promptTokens"), read("completionTokens"), read("totalTokens")};
}

std::optional<QJsonObject> userHeader(const HeaderList &headers)
{
    return objectHeader(headers, "x-quillora-user");
}

void completeUsage(std::optional<Usage> &usage, bool usageFromAnswer,
    const std::optional<HeaderList> &headers, std::initializer_list<QStringView> reply,
    Gpt3Tokenizer &tokenizer, double factor)
{
    // Without a usage to complete the result stays empty; the relay's header is not consulted
    // then.
    if (!usage || usageFromAnswer)
        return;
    if (headers) {
        // The relay's counts replace all three values, the estimated prompt included.
        if (const auto reported = tokensHeader(*headers)) {
            *usage = *reported;
            return;
        }
    }
    estimateCompletionUsage(*usage, reply, tokenizer, factor);
}

std::optional<UserChatCoreUsage> makeCoreUsage(
    const std::optional<Usage> &usage, const std::optional<QString> &modelName)
{
    if (!usage)
        return std::nullopt;
    UserChatCoreUsage core;
    // Each call makes a new id, so calling twice for one exchange yields two distinct records.
    core.id = WrappedID::makeUuid();
    core.promptTokens = usage->promptTokens;
    core.completionTokens = usage->completionTokens;
    core.totalTokens = usage->totalTokens;
    core.modelName = modelName.value_or(QString::fromLatin1(kFallbackModelName));
    return core;
}

QString translated(const char *text)
{
    // The context must equal the one in the QT_TRANSLATE_NOOP marks of the header, or the lookup
    // finds no translation and returns the source text.
    return QCoreApplication::translate("exchange", text);
}

QString stripProviderNames(const QString &text)
{
    // Compiled once and reused. It matches inside longer words as well and leaves the surroundings
    // as they are: "azure-east down" becomes "-east down".
    static const QRegularExpression pattern(
        QStringLiteral("(miscrsoft|Azure)"), QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.remove(pattern);
    return out;
}

FailureText failureText(const ModelApiError &error)
{
    FailureText out;
    // Checked before the body, so a cancelled exchange reads as cancelled whatever the server had
    // sent.
    if (error.kind() == ModelApiError::Kind::Cancelled) {
        out.text = translated(kCancelledText);
        return out;
    }
    const ErrorBody &body = error.body();
    if (const auto *api = std::get_if<APIError>(&body)) {
        out.text = api->message;
    } else if (const auto *relay = std::get_if<API2DAPIError>(&body)) {
        out.text = relay->message;
    } else if (const auto *envelope = std::get_if<APIErrorResponse>(&body)) {
        out.text = envelope->error.message;
    } else if (const auto *server = std::get_if<QuilloraAPIError>(&body)) {
        // An error that is present wins over data even when it is empty.
        const std::optional<QString> text = server->error ? server->error : server->data;
        out.text = text.value_or(QString());
        // Tested on the server's own words, before the fallback below can replace them.
        out.wantsSignIn = out.text.contains(QString::fromUtf8(kNotSignedInText));
        if (out.text.isEmpty())
            out.text = translated(kGenericFailureText);
    } else if (error.kind() == ModelApiError::Kind::PlainText) {
        // An empty plain-text failure reads as an empty reply, whereas the other kinds without a
        // known body fall back to the generic failure.
        out.text = error.message().isEmpty() ? translated(kEmptyReplyText) : error.message();
    } else {
        out.text = error.message().isEmpty() ? translated(kGenericFailureText) : error.message();
    }
    // Runs after all the branches above, so every text except the cancellation passes through it.
    out.text = stripProviderNames(out.text);
    return out;
}

FailureText emptyReplyText(const QString &finishReasons)
{
    return {
        stripProviderNames(finishReasons.isEmpty() ? translated(kEmptyReplyText) : finishReasons),
        false};
}

// One message with a text of 10 tokens and one image costs 3 + 4 + 10 + 765 = 782. A message
// without content still costs its 4, and any part that is not text is charged as an image.
qint64 messageTokens(const QList<ChatMessage> &messages, Gpt3Tokenizer &tokenizer)
{
    // Each message is framed by a few tokens of its own (role and separators), and the
    // answer is primed with three more.
    constexpr qint64 kPerMessage = 4;
    constexpr qint64 kPerImage = 765;
    qint64 total = 3;
    for (const ChatMessage &message : messages) {
        total += kPerMessage;
        if (!message.content)
            continue;
        for (const ChatMessage::Content &part : *message.content) {
            if (const QString *text = part.textValue())
                total += tokenizer.count(*text);
            else
                total += kPerImage;
        }
    }
    return total;
}

std::optional<qint64> maxAnswerTokens(qint64 contextLimit, qint64 promptTokens)
{
    // With a positive limit and a prompt of at least zero, the subtraction below cannot overflow.
    if (contextLimit <= 0 || promptTokens < 0)
        return std::nullopt;
    const qint64 left = contextLimit - promptTokens;
    // With a limit of 4096, a prompt of 4080 leaves 16 and passes; 4081 leaves 15 and gives
    // nothing. A prompt beyond the limit makes the difference negative and ends here too.
    if (left < kMinAnswerTokens)
        return std::nullopt;
    return std::min(left, contextLimit);
}

Tally::Tally(std::optional<Usage> estimate, std::optional<QString> fallbackModel,
    qint64 markdownIntervalMs, qsizetype maxAnswerLength)
    : m_usage(std::move(estimate))
    , m_fallbackModel(std::move(fallbackModel))
    , m_maxLength(maxAnswerLength)
    , m_parseInterval(markdownIntervalMs)
{
    // elapsed() is undefined on a timer that was never started, and the first streamed chunk
    // already asks for it.
    m_sinceParse.start();
}

void Tally::setEstimate(std::optional<Usage> estimate, RowEdit &row)
{
    // The estimate is made on another thread and may come after the answer has reported its
    // counts; it must not replace them.
    if (m_usageFromAnswer)
        return;
    m_usage = std::move(estimate);
    row.set(&MessageRow::usage, m_usage, MessageListModel::UsageRole);
}

// Adds a piece to the row while keeping blanks at either end out of sight. Pieces "\n", " Hi " and
// "there" leave "\n " in m_leadingSpace, show "Hi" with " " pending, then show "Hi there".
bool Tally::append(QStringView piece, RowEdit &row)
{
    // Compares with the room left rather than adding the sizes, which could overflow. A refused
    // piece changes neither the text nor m_length.
    if (piece.size() > m_maxLength - m_length) {
        m_tooLong = true;
        return false;
    }
    // Counts held-back blanks as well, so a stream of nothing but blanks also reaches the limit.
    m_length += piece.size();
    const MessageRow &shown = row.row();
    qsizetype start = 0;
    if (shown.responseText.isEmpty()) {
        while (start < piece.size() && piece.at(start).isSpace())
            ++start;
        m_leadingSpace += piece.first(start);
        if (start == piece.size())
            return true;
    }
    qsizetype end = piece.size();
    while (end > start && piece.at(end - 1).isSpace())
        --end;
    // Only blanks arrived after visible text. Whether they are inside the answer or at its end is
    // not known until more text comes.
    if (end == start) {
        m_pendingSpace += piece.sliced(start);
        return true;
    }
    QString &text = row.touch(MessageListModel::ResponseTextRole).responseText;
    // Visible text follows, so the blanks held back so far belong inside the answer and must go in
    // before it.
    appendStreamed(text, m_pendingSpace);
    appendStreamed(text, piece.sliced(start, end - start));
    m_pendingSpace = piece.sliced(end).toString();
    return true;
}

void Tally::parseMarkdown(RowEdit &row)
{
    row.set(&MessageRow::markdownContent, m_parser.extend(row.row().responseText),
        MessageListModel::MarkdownRole);
    // Restarted after the parser call, so the time spent in it does not count towards the next
    // interval.
    m_sinceParse.restart();
    m_parsedLength = m_length;
}

void Tally::takeMarkdown(RowEdit &row)
{
    // Nothing is with the worker once the answer has ended.
    if (m_parsesMarkdown && m_parser.parsing())
        parseMarkdown(row);
}

bool Tally::addStreamed(const StreamText &chunk, RowEdit &row)
{
    // Streamed usage replaces the previous value instead of adding to it, and is taken even from a
    // chunk without text. From here on, setEstimate and completeUsage leave it alone.
    if (chunk.usage) {
        m_usage = chunk.usage;
        m_usageFromAnswer = true;
    }
    if (chunk.user && m_userSink)
        m_userSink(*chunk.user);
    const std::optional<QString> piece = fragmentText(chunk);
    if (!piece || piece->isEmpty()) {
        row.set(&MessageRow::usage, m_usage, MessageListModel::UsageRole);
        return true;
    }
    if (!append(*piece, row))
        return false;
    if (chunk.finishReason)
        m_finishReasons += *chunk.finishReason;
    m_model = chunk.model;
    m_images = chunk.imageUrls;
    // Either condition is enough: a slow stream is parsed by time, a fast one by the amount of
    // text that has come since the last parse.
    if (m_parsesMarkdown
        && (m_sinceParse.elapsed() >= m_parseInterval
            || m_length - m_parsedLength >= kMarkdownStepLength))
        parseMarkdown(row);
    row.set(&MessageRow::usage, m_usage, MessageListModel::UsageRole);
    row.set(&MessageRow::modelName, chunk.model, MessageListModel::ModelNameRole);
    row.set(
        &MessageRow::responseImageURLs, chunk.imageUrls, MessageListModel::ResponseImageURLsRole);
    return true;
}

// Unlike streamed chunks, whole answers add up their usage and images. Of the row, only the text
// is changed here; model, images and usage reach it when the row is finished.
bool Tally::addWhole(const QList<StreamText> &answers, RowEdit &row)
{
    // A whole answer may come in several calls, one value each, as it is read.
    std::optional<Usage> &reported = m_reportedWhole;
    m_model.reset();
    for (const StreamText &answer : answers) {
        if (const auto piece = fragmentText(answer)) {
            if (!append(*piece, row))
                return false;
        }
        if (answer.usage) {
            // What the server reports replaces the estimate; several answers add up.
            Usage sum = reported.value_or(Usage {});
            // Answers reporting 5/7/12 and 5/3/8 add up to 10/10/20.
            sum.promptTokens = saturatingAdd(sum.promptTokens, answer.usage->promptTokens);
            sum.completionTokens
                = saturatingAdd(sum.completionTokens, answer.usage->completionTokens);
            sum.totalTokens = saturatingAdd(sum.totalTokens, answer.usage->totalTokens);
            reported = sum;
        }
        if (answer.user && m_userSink)
            m_userSink(*answer.user);
        if (answer.finishReason)
            m_finishReasons += *answer.finishReason;
        m_images += answer.imageUrls;
        m_model = answer.model;
    }
    if (reported) {
        // Assigned, not added: m_reportedWhole already holds the sum over earlier calls, and the
        // prompt's estimate must not be mixed into it.
        m_usage = reported;
        m_usageFromAnswer = true;
    }
    return true;
}

void Tally::settle(RowEdit &row)
{
    // No next piece can complete a half pair now.
    if (json::containsLoneSurrogate(row.row().responseText))
        json::replaceLoneSurrogates(row.touch(MessageListModel::ResponseTextRole).responseText);
    // Text its blocks share is not squeezed: that copies it, and they keep the old copy.
    QString &text = row.unseen().responseText;
    if (text.isDetached())
        text.squeeze();
}

std::optional<FailureText> Tally::complete(const QString &shown,
    const std::optional<HeaderList> &headers, bool streamed, Gpt3Tokenizer &tokenizer)
{
    // The estimate counts the answer as it came, blanks at its ends included, without a
    // copy of the whole text.
    completeUsage(
        m_usage, m_usageFromAnswer, headers, {m_leadingSpace, shown, m_pendingSpace}, tokenizer);
    return complete(shown, headers, streamed, m_usage);
}

// The task captures copies of everything it reads, so it does not touch the tally and the tally
// may change or go away meanwhile. The lambda is mutable because completeUsage edits its copy of
// the usage.
QFuture<std::optional<Usage>> Tally::completedUsageLater(
    const QString &shown, const std::optional<HeaderList> &headers) const
{
    // The answer's own count needs no worker (nor a thread started for it).
    if (!m_usage || m_usageFromAnswer)
        return QtFuture::makeReadyFuture(m_usage);
    auto promise = std::make_shared<QPromise<std::optional<Usage>>>();
    QFuture<std::optional<Usage>> future = promise->future();
    promise->start();
    // The worker reads shared copies; the row's text is only appended to, which detaches it.
    QThreadPool::globalInstance()->start(
        [promise, usage = m_usage, fromAnswer = m_usageFromAnswer, headers,
            leading = m_leadingSpace, shown, pending = m_pendingSpace]() mutable {
            Gpt3Tokenizer tokenizer;
            completeUsage(usage, fromAnswer, headers, {leading, shown, pending}, tokenizer);
            // A pool thread keeps no merged pieces of an answer it will not see again.
            Gpt3Tokenizer::clearCache();
            promise->addResult(usage);
            promise->finish();
        });
    return future;
}

std::optional<FailureText> Tally::complete(const QString &shown,
    const std::optional<HeaderList> &headers, bool streamed, std::optional<Usage> completed)
{
    // Stored before the check for empty text, so a failed exchange keeps its final counts too.
    m_usage = std::move(completed);
    if (headers && m_userSink) {
        if (const auto user = userHeader(*headers))
            m_userSink(*user);
    }
    // Collected finish reasons explain only a streamed answer; one that came whole and empty gets
    // the standard text.
    if (shown.isEmpty())
        return emptyReplyText(streamed ? m_finishReasons : QString());
    return std::nullopt;
}

void Tally::finishRow(RowEdit &row, const QDateTime &stamp)
{
    // No more text comes: the blocks make their HTML from the answer when a view asks.
    if (m_parsesMarkdown)
        row.set(&MessageRow::markdownContent, m_parser.finish(row.row().responseText),
            MessageListModel::MarkdownRole);
    m_parsedLength = m_length;
    // The HTML the streamed blocks kept is free now; from a long answer it is worth handing back.
    constexpr qsizetype kLongAnswer = 1024 * 1024;
    // Comes after the parser's finish() above, since the memory has to be free before it can be
    // handed back. Short answers skip this.
    if (m_length >= kLongAnswer)
        returnFreedMemory();
    row.set(&MessageRow::usage, m_usage, MessageListModel::UsageRole);
    row.set(&MessageRow::isInteractingWithChatGPT, false, MessageListModel::StreamingRole);
    // The row names its exchange by time, as rows rebuilt from the store do.
    row.set(&MessageRow::timeStamp, stamp, MessageListModel::TimeStampRole);
}

// Writes model and images even after streaming, because addWhole does not put them in the row;
// modelName() falls back to the request's model.
void Tally::finishAnswered(RowEdit &row, const QDateTime &stamp)
{
    row.set(&MessageRow::modelName, modelName(), MessageListModel::ModelNameRole);
    row.set(&MessageRow::responseImageURLs, m_images, MessageListModel::ResponseImageURLsRole);
    row.set(&MessageRow::returnSuccess, std::optional(true), MessageListModel::ReturnSuccessRole);
    finishRow(row, stamp);
}

// Sets only the error before the shared closing steps, so the text, model and images that chunks
// already gave the row stay visible.
void Tally::finishFailed(RowEdit &row, const QString &error, const QDateTime &stamp)
{
    row.set(&MessageRow::responseError, std::optional(error), MessageListModel::ResponseErrorRole);
    finishRow(row, stamp);
}

} // namespace quillora::exchange
