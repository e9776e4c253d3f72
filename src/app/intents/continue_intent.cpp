/*
 * Asks the next question in a stored conversation found by its title, and stores a new
 * conversation when none has that title. perform() reads the stored summaries, narrows them by
 * title and then by the caller's identifier, and throws an error carrying the candidates when the
 * choice stays open. With one bot settled, it reads the whole record, builds an engine over it and
 * awaits a single reply.
 */
#include "app/intents/continue_intent.h"

#include "app/intents/ai_intent.h"
#include "app/logging.h"
#include "store/core_data_stack.h"

#include <QCoreApplication>

namespace quillora {

QList<Bot> fetchConversationBots(CoreDataStack &store)
{
    const StoreResult<BotFetchRequest> request = store.botFetchRequest(BotType::conversaion());
    // A failure here or in the fetch below gives an empty list, which perform() takes as no match;
    // its insert looks the title up again.
    if (!request)
        return {};
    StoreResult<QList<Bot>> bots = store.fetchBots(request.value());
    if (!bots) {
        qCWarning(lcApp) << "conversations could not be read:" << bots.error().message;
        return {};
    }
    return std::move(bots).value();
}

QList<Bot> filterBotsByTitle(const QList<Bot> &bots, const QString &title)
{
    // Both sides are compared in composed form, so "é" typed as one character equals "e" followed
    // by a combining accent.
    const QString wanted = title.normalized(QString::NormalizationForm_C);
    QList<Bot> out;
    for (const Bot &bot : bots) {
        if (bot.title && bot.title->normalized(QString::NormalizationForm_C) == wanted)
            out.append(bot);
    }
    return out;
}

QString conversationIdentifier(const Bot &bot)
{
    return bot.idString();
}

namespace {

ConversationCandidate candidateOf(CoreDataStack &store, const Bot &summary)
{
    ConversationCandidate c;
    c.identifier = conversationIdentifier(summary);
    c.title = summary.title.value_or(QString());
    c.timestamp = summary.timestamp;
    // The summary carries no exchanges, so the bot is read again by its id for the last answer. If
    // that read fails, the candidate is still offered, without an excerpt.
    if (const StoreResult<Bot> whole = store.bot(summary.id)) {
        if (whole->conversationPairs && !whole->conversationPairs->isEmpty())
            c.lastAnswer = whole->conversationPairs->last().gpt;
    }
    return c;
}

QList<ConversationCandidate> candidatesOf(CoreDataStack &store, const QList<Bot> &matches)
{
    QList<ConversationCandidate> out;
    for (const Bot &bot : matches)
        out.append(candidateOf(store, bot));
    return out;
}

} // namespace

QCoro::Task<IntentAnswer> ContinueIntent::perform(IntentServices services) const
{
    // A coroutine's frame holds its parameters but not the object behind this, so the fields are
    // copied before the first suspension.
    const QString wantedTitle = title;
    const QString prompt = prompts;
    const QString chosen = conversation;
    CoreDataStack &store = services.openedStore();

    if (wantedTitle.isEmpty())
        throw IntentError::needsValue(
            QStringLiteral("title"), intentText(intent_texts::kNeedsTitle));
    // The length counts UTF-16 units: 256 pass and 257 are refused, and a character outside the
    // basic plane takes two.
    if (wantedTitle.size() > kMaxTitleLength)
        throw IntentError(IntentError::Kind::TitleTooLong,
            QCoreApplication::translate("Intents", "标题有 %1 个字符，超过了最大长度 %2")
                .arg(wantedTitle.size())
                .arg(kMaxTitleLength));

    const QList<Bot> matches = filterBotsByTitle(fetchConversationBots(store), wantedTitle);
    std::optional<Bot> selected;
    // The identifier is looked for among the title's matches, so one that belongs to a
    // conversation with another title is reported as not found.
    if (!chosen.isEmpty()) {
        for (const Bot &bot : matches) {
            if (conversationIdentifier(bot) == chosen) {
                selected = bot;
                break;
            }
        }
        if (!selected)
            throw IntentError::notFound(chosen, candidatesOf(store, matches));
    } else if (matches.size() == 1) {
        selected = matches.first();
    } else if (matches.size() > 1) {
        // Every match is offered, with or without exchanges, and chosen by identifier, so
        // equal last answers cannot make the wrong one win.
        throw IntentError::ambiguous(candidatesOf(store, matches));
    }

    // This comes after the choice of conversation, so a caller at a terminal settles that first,
    // and before the insert below, so an empty prompt leaves no new conversation behind.
    if (prompt.isEmpty())
        throw IntentError::needsValue(
            QStringLiteral("prompts"), intentText(intent_texts::kNeedsPrompt));

    if (!selected) {
        const Bot fresh = co_await services.makeBot(BotAPIType::chatgpt, wantedTitle);
        // Looked up again as it is stored: another process may have made it meanwhile.
        StoreResult<Bot> stored = store.insertBotUnlessFound(fresh, BotType::conversaion(),
            [&](const Bot &bot) { return !filterBotsByTitle({bot}, wantedTitle).isEmpty(); });
        if (!stored) {
            qCWarning(lcApp) << "a new conversation could not be stored:" << stored.error().message;
            throw IntentError(IntentError::Kind::StoreFailed,
                QCoreApplication::translate("Intents", "无法保存新对话：%1")
                    .arg(stored.error().message));
        }
        selected = std::move(stored).value();
        qCInfo(lcApp) << "new conversation" << conversationIdentifier(*selected);
    }

    checkPromptLength(prompt);

    // The engine takes the conversation's history, so it gets the whole record.
    Bot whole = *selected;
    // If this read fails, the bot already at hand is used.
    if (StoreResult<Bot> read = store.bot(selected->id))
        whole = std::move(read).value();

    qCDebug(lcApp) << "continue" << conversationIdentifier(whole) << "prompt:" << prompt;
    std::unique_ptr<ConversationEngine> engine = services.makeEngine(whole);
    const EngineReply reply = co_await engine->send(prompt);
    if (reply.outcome == EngineReply::Outcome::Failed) {
        qCInfo(lcApp) << "the continued conversation's request failed";
        throw IntentError::requestFailed(reply.text, reply.partial);
    }
    // An answer without text counts as no answer, whatever outcome the engine gave.
    if (reply.outcome == EngineReply::Outcome::Nothing || reply.text.isEmpty())
        throw IntentError(IntentError::Kind::NoAnswer, intentText(intent_texts::kNoAnswer));
    qCDebug(lcApp) << "answer:" << reply.text;
    co_return IntentAnswer {reply.text, reply.saved && !store.isInMemory()};
}

} // namespace quillora
