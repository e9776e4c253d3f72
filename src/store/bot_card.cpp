/*
 * Builds, from a whole bot record, the shortened texts a card shows and the uncut texts a search
 * reads. Both carry a revision made by the same helper, so the two can be compared for one bot.
 */
#include "store/bot_card.h"

namespace quillora {

namespace {

// At most kTextLength characters, never half of a surrogate pair.
QString cut(const QString &text)
{
    if (text.size() <= BotCardDetails::kTextLength)
        return text;
    qsizetype n = BotCardDetails::kTextLength;
    // When a pair sits at positions 399 and 400, keeping 400 characters would split it, so 399 are
    // kept.
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

BotRevision revisionOf(const Bot &bot)
{
    BotRevision revision {bot.timestamp, 0, {}};
    // An absent list and an empty one give the same revision: no exchanges and a null date.
    if (bot.conversationPairs && !bot.conversationPairs->isEmpty()) {
        revision.exchangeCount = bot.conversationPairs->size();
        revision.lastExchangeAt = bot.conversationPairs->last().timestamp;
    }
    return revision;
}

} // namespace

BotCardDetails BotCardDetails::of(const Bot &bot)
{
    BotCardDetails card;
    // Exchanges are kept oldest first: the last one is the newest.
    if (bot.conversationPairs && !bot.conversationPairs->isEmpty()) {
        const UserChatGPTPair &last = bot.conversationPairs->last();
        card.lastQuestion = cut(last.user);
        card.lastAnswer = cut(last.gpt);
    }
    if (bot.commonWords) {
        QStringList titles;
        titles.reserve(bot.commonWords->size());
        for (const UserCommonWord &word : *bot.commonWords)
            titles << word.displayName;
        card.phraseTitles = std::move(titles);
    }
    card.revision = revisionOf(bot);
    return card;
}

BotSearchTexts BotSearchTexts::of(const Bot &bot)
{
    BotSearchTexts texts {bot.id, revisionOf(bot), bot.title, bot.storedRequestEncodeString(), {}};
    if (bot.conversationPairs) {
        // Two texts per exchange: exchange i has its question at 2 * i and its answer at 2 * i +
        // 1.
        texts.exchangeTexts.reserve(bot.conversationPairs->size() * 2);
        for (const UserChatGPTPair &pair : *bot.conversationPairs)
            texts.exchangeTexts << pair.user << pair.gpt;
    }
    return texts;
}

} // namespace quillora
