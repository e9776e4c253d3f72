#pragma once

#include "store/bot.h"

#include <QDateTime>
#include <QStringList>
#include <optional>

namespace quillora {

// How far a bot's content has come: its own time stamp (renewed by every update) and its
// exchanges. Deleting an exchange does not renew the bot, so the exchanges' count and newest
// time stamp are part of it; a new exchange always has a later stamp than every earlier one.
struct BotRevision
{
    QDateTime timestamp;
    qint64 exchangeCount = 0;
    QDateTime lastExchangeAt;

    [[nodiscard]] bool operator==(const BotRevision &other) const = default;
};

// What a bot's card shows beyond the listed summary, read with the list.
struct BotCardDetails
{
    // Longest question or answer kept for a card, in characters: it shows two lines at most.
    static constexpr qsizetype kTextLength = 400;

    // The newest exchange; none for a bot without exchanges (or whose list is absent). A card
    // of the conversations (or the favourites) shows no question and reads none.
    std::optional<QString> lastQuestion;
    std::optional<QString> lastAnswer;
    // The saved phrases' titles in stored order; none when the bot has no phrase list.
    std::optional<QStringList> phraseTitles;
    BotRevision revision;
    // The model the bot's stored request names, read in its place for a card of the store
    // (the request holds the whole history); none for a fixed list's bot, which keeps its
    // request, or when the request names none.
    std::optional<QString> requestModel;

    [[nodiscard]] bool operator==(const BotCardDetails &other) const = default;

    // The details of a whole record (a fixed list's bot).
    [[nodiscard]] static BotCardDetails of(const Bot &bot);
};

// A bot of a list with its card. A card of the store carries neither a stored request nor a
// base prompt: its bot is never written back, and a conversation reads its own record.
struct ListedBot
{
    Bot bot;
    BotCardDetails card;
};

// What a search of the conversations reads of one bot.
struct BotSearchTexts
{
    WrappedID id;
    BotRevision revision;
    std::optional<QString> title;
    std::optional<QString> storedRequest;
    // Question and answer of every exchange, oldest first.
    QStringList exchangeTexts;

    // The texts of a whole record (a fixed list's bot).
    [[nodiscard]] static BotSearchTexts of(const Bot &bot);
};

} // namespace quillora
