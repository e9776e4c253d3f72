#pragma once

#include "store/bot.h"
#include "store/bot_api_type.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace quillora {

class CoreDataStack;

// What the chat engine gave back: an answer, the engine's error text, or nothing at all
// (no request could be built, the bot has no stored request).
struct EngineReply
{
    enum class Outcome { Answer, Failed, Nothing };

    Outcome outcome = Outcome::Nothing;
    QString text;
    // False when the exchange was to be kept and the store did not take it.
    bool saved = true;
    // Of a failure: the answer's text that had come before it.
    QString partial;

    [[nodiscard]] static EngineReply answer(QString text)
    {
        return {Outcome::Answer, std::move(text), true, {}};
    }
    [[nodiscard]] static EngineReply failed(QString text, QString partial = {})
    {
        return {Outcome::Failed, std::move(text), true, std::move(partial)};
    }
    [[nodiscard]] static EngineReply nothing() { return {}; }
};

// The part of the conversation engine the intents drive: one engine per run, over one bot.
class ConversationEngine
{
public:
    virtual ~ConversationEngine() = default;

    // A new question with a request built from the settings for the API type. `record` runs it
    // as an exchange of the engine's bot and saves it there; otherwise one request is sent and
    // nothing is saved. `model` replaces the settings' chat model when given.
    virtual QCoro::Task<EngineReply> askOnce(BotAPIType apiType, QString text, double temperature,
        bool record, std::optional<QString> model)
        = 0;
    // The next message of the bot's conversation, with its history, answered in one piece and
    // saved into the conversation.
    virtual QCoro::Task<EngineReply> send(QString text) = 0;
};

// What an intent hands back: the answer, and whether its exchange is kept in the store.
struct IntentAnswer
{
    QString text;
    bool saved = true;
};

// Makes the engine of one run over a bot (stored, or not stored when the store refused it).
using EngineFactory = std::function<std::unique_ptr<ConversationEngine>(const Bot &bot)>;
// Where a new bot went once its store opened: the store and the bot as stored there (the bot as
// given when the store refused it).
struct StoredBot
{
    CoreDataStack *store = nullptr;
    Bot bot;
};
// Makes the engine of a new bot that is stored only once its first request is out: `storeBot`
// runs then, before the exchange is stored.
using LateEngineFactory = std::function<std::unique_ptr<ConversationEngine>(
    const Bot &bot, std::function<StoredBot()> storeBot)>;
// Builds a new bot of the API type with the title; the bot is not stored.
using BotFactory = std::function<QCoro::Task<Bot>(BotAPIType apiType, QString title)>;

// What the intents work with. The program passes the shared store and the real engine; tests
// pass a temporary store. A command passes no store but `openStore`, which opens it on first
// call, so that an ask's request need not wait for the store.
struct IntentServices
{
    CoreDataStack *store = nullptr;
    std::function<CoreDataStack &()> openStore;
    BotFactory makeBot;
    EngineFactory makeEngine;
    LateEngineFactory makeLateEngine;

    [[nodiscard]] CoreDataStack &openedStore() const { return store ? *store : openStore(); }
};

} // namespace quillora
