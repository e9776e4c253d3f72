/*
 * Keeps a conversation's history and builds from it what is sent to the model, either as chat
 * messages or as one completion prompt. The history lives in m_historyList and is mirrored into
 * the bot through the binding's get and modify functions, so each change is made in both places.
 * appendPair() adds an exchange, adoptStoredPair() later swaps it for its stored form, and
 * deletePairs() removes exchanges from store, history and bot. Failed exchanges stay in the
 * history but are filtered out of the context.
 */
#include "bots/prompter.h"

#include "bots/bot_request.h"
#include "bots/logging.h"
#include "foundation/runtime.h"
#include "foundation/settings_keys.h"
#include "store/core_data_stack.h"

namespace quillora {

// Both closures hold the raw pointer, so the storage must outlive the binding. Reading hands out a
// copy of the bot; changes reach the storage only through modify, which does nothing while the
// optional is empty.
BotBinding BotBinding::of(std::optional<Bot> *storage)
{
    return {[storage] { return *storage; },
        [storage](const std::function<void(Bot &)> &edit) {
            if (*storage)
                edit(**storage);
        }};
}

Prompter::Prompter(BotBinding bot, std::function<qint64()> contextNum,
    std::optional<QList<UserChatGPTPair>> list, CoreDataStack *store)
    : m_bot(std::move(bot))
    , m_contextNum(std::move(contextNum))
    , m_historyList(list.value_or(QList<UserChatGPTPair>()))
    , m_store(store)
{
}

Prompter::~Prompter()
{
    qCDebug(lcBots) << "Prompter deinit";
}

// The matching pairs are copied out first, because the store and removeMessages() still need them
// after the history has dropped them. Matching is by timestamp alone, so pairs sharing one go
// together.
void Prompter::deletePairs(const QList<QDateTime> &timestamps)
{
    QList<UserChatGPTPair> collected;
    for (const UserChatGPTPair &pair : m_historyList.list()) {
        if (timestamps.contains(pair.timestamp))
            collected.append(pair);
    }
    CoreDataStack &store = m_store ? *m_store : CoreDataStack::shared();
    for (const UserChatGPTPair &pair : std::as_const(collected)) {
        const StoreResult<void> deleted = store.deleteChatPair(pair);
        // A failed store deletion is only logged; the pair still leaves the history and the bot.
        if (!deleted)
            qCDebug(lcBots).noquote()
                << "exchange not deleted from the store:" << deleted.error().message;
    }
    for (const QDateTime &date : timestamps)
        m_historyList.removeAll(
            [&date](const UserChatGPTPair &pair) { return pair.timestamp == date; });

    // Read after the removal, so the bot receives the shortened list.
    const QList<UserChatGPTPair> remaining = m_historyList.list();
    if (m_bot.modify) {
        m_bot.modify([&](Bot &bot) {
            bot.conversationPairs = remaining;
            removeMessages(bot, collected);
        });
    }
}

// Gives the pair a new UUID and the current UTC time, and returns it so that the caller can later
// pass its id to adoptStoredPair(). This method makes no store call itself.
UserChatGPTPair Prompter::appendPair(const QString &user,
    const std::optional<QStringList> &userImages, const QString &gpt,
    const std::optional<QStringList> &gptImages, bool resSuccess,
    const std::optional<UserChatCoreUsage> &coreUsage, const std::optional<QString> &gptError)
{
    UserChatGPTPair pair;
    pair.id = WrappedID::makeUuid();
    pair.user = user;
    pair.userImages = userImages;
    pair.gpt = gpt;
    pair.gptImages = gptImages;
    pair.coreUsage = coreUsage;
    pair.timestamp = QDateTime::currentDateTimeUtc();
    pair.resSuccess = resSuccess;
    pair.gptError = gptError;

    m_historyList.append(pair);
    if (m_bot.modify) {
        m_bot.modify([&](Bot &bot) {
            // A bot without a pair list is left without one.
            if (bot.conversationPairs)
                bot.conversationPairs->append(pair);
        });
    }
    return pair;
}

// Looks the pair up by its local id and replaces it whole, id included, so later lookups must use
// the stored pair's id. Returns false, leaving the bot untouched, when the history has no such
// pair.
bool Prompter::adoptStoredPair(const WrappedID &localId, const UserChatGPTPair &stored)
{
    const auto sameId = [&localId](const UserChatGPTPair &pair) { return pair.id == localId; };
    const bool replaced = m_historyList.replace(sameId, stored);
    if (replaced && m_bot.modify) {
        m_bot.modify([&](Bot &bot) {
            if (!bot.conversationPairs)
                return;
            for (UserChatGPTPair &pair : *bot.conversationPairs) {
                if (pair.id == localId)
                    pair = stored;
            }
        });
    }
    return replaced;
}

QList<UserChatGPTPair> Prompter::contextPairs() const
{
    // A failed exchange holds an error text in place of an answer: the model must not see it
    // as something it said.
    QList<UserChatGPTPair> pairs = m_historyList.list();
    pairs.removeIf([](const UserChatGPTPair &pair) { return !pair.resSuccess; });
    return pairs;
}

QList<ChatMessage> Prompter::contextMessages() const
{
    QList<ChatMessage> messages = quillora::chatMessages(contextPairs());
    // The limit counts messages, not exchanges. No function, 0 or a negative number means no
    // limit.
    const qint64 n = m_contextNum ? m_contextNum() : 0;
    const qint64 m = messages.size();
    // Keeps the newest messages: with 7 messages and a limit of 4, mid(3) leaves the last four.
    if (n > 0 && n < m)
        messages = messages.mid(m - n);
    return messages;
}

QList<ChatMessage> Prompter::chatMessages(const std::optional<QString> &text,
    const std::optional<QStringList> &images, bool withContext, bool withBasePrompt) const
{
    const QList<ChatMessage> history = withContext ? contextMessages() : QList<ChatMessage>();
    return assembleChatMessages(text, images, withContext, withBasePrompt, history);
}

// The order is base prompt, history, then the new user message. The history is a parameter, so a
// caller can supply its own in place of contextMessages(); it is ignored when withContext is
// false.
QList<ChatMessage> Prompter::assembleChatMessages(const std::optional<QString> &text,
    const std::optional<QStringList> &images, bool withContext, bool withBasePrompt,
    const QList<ChatMessage> &history) const
{
    QList<ChatMessage> messages;
    // The binding may have no get function, and get may return no bot; in both cases the base
    // prompt is left out.
    if (withBasePrompt && m_bot.get) {
        if (const std::optional<Bot> bot = m_bot.get()) {
            if (const auto base = basePromptMessages(*bot))
                messages.append(*base);
        }
    }
    if (withContext)
        messages.append(history);

    QList<ChatMessage::Content> parts;
    if (text)
        parts.append(ChatMessage::Content::text(*text));
    for (const QString &url : images.value_or(QStringList()))
        parts.append(ChatMessage::Content::imageUrl({url, std::nullopt}));
    // Text and images share one user message, text first. With neither, no message is added, so
    // the list can end with the history or be empty.
    if (!parts.isEmpty())
        messages.append(ChatMessage(ChatMessage::Role::user, parts));

    qCDebug(lcBots).noquote() << QStringLiteral("messages token 长度：")
            + QString::number(totalContentLength(messages));
    return messages;
}

bool Prompter::completionPromptTooLong(const QString &prompt, qint64 maxTokens)
{
    // A prompt that lands exactly on the budget still fits. A larger maxTokens leaves less room
    // for the prompt.
    return double(characterCount(prompt)) * kCompletionCharWeight
        > kCompletionBudget - double(maxTokens);
}

// Builds base prompt, transcript and question as one text, leaving out the oldest exchanges until
// it fits. Base prompt and question are never shortened.
QString Prompter::completionPrompt(
    const std::optional<QString> &text, bool withContext, bool withBasePrompt) const
{
    QString base;
    if (withBasePrompt && m_bot.get) {
        if (const std::optional<Bot> bot = m_bot.get())
            base = bot->basePrompt;
    }
    // Ending on the open "chatgpt:" label lets the model continue with the answer.
    const QString question
        = text ? QStringLiteral("User: ") + *text + QStringLiteral("\nchatgpt:") : QString();
    const QList<UserChatGPTPair> pairs = withContext ? contextPairs() : QList<UserChatGPTPair>();
    const qint64 maxTokens = keys::apiMaxTokens().value();

    // Counting each piece once finds where to start without rebuilding the prompt for every
    // exchange left out; the built prompt is still measured whole before it is taken.
    QList<qsizetype> pieceLengths;
    pieceLengths.reserve(pairs.size());
    qsizetype total = characterCount(base) + characterCount(question);
    for (const UserChatGPTPair &pair : pairs) {
        pieceLengths.append(characterCount(pair.completionText()));
        total += pieceLengths.last();
    }
    const double budget = kCompletionBudget - double(maxTokens);
    qsizetype skip = 0;
    // Drops from the front, oldest first. With pieces of 50, 30 and 20 characters, 40 for base and
    // question, and room for 100, the total falls from 140 to 90 and skip stops at 1.
    while (skip < pairs.size() && double(total) * kCompletionCharWeight > budget)
        total -= pieceLengths[skip++];
    QString prompt;
    // Starts at the estimate and leaves out further exchanges if the joined text is still too
    // long. The <= admits skip == pairs.size(), where mid() is empty, so at least one prompt is
    // built. That one, without history, is returned even if it exceeds the budget.
    for (; skip <= pairs.size(); ++skip) {
        prompt = base + completionTranscript(pairs.mid(skip)) + question;
        if (!completionPromptTooLong(prompt, maxTokens))
            break;
    }
    return prompt;
}

// Keeps names as given and appends the unknown ones in order. Checking against merged also stops
// repeats within supportModels: a, b with b, c, c gives a, b, c.
QStringList mergeExtraModelNames(const QStringList &names, const QStringList &supportModels)
{
    QStringList merged = names;
    for (const QString &name : supportModels) {
        if (!merged.contains(name))
            merged.append(name);
    }
    return merged;
}

} // namespace quillora
