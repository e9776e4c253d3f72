#include "app/intents/ai_intent.h"

#include "app/logging.h"
#include "foundation/runtime.h"
#include "foundation/settings_keys.h"
#include "store/core_data_stack.h"

namespace quillora {

void checkPromptLength(const QString &prompt)
{
    const qsizetype count = characterCount(prompt);
    if (count > keys::apiMaxTokens().value())
        throw IntentError::tooLong(OpenAIItentError::exceedMaxPromptsToken(count));
}

void checkTemperature(double temperature)
{
    // NaN fails both comparisons, infinities the range.
    if (!(temperature >= 0.0 && temperature <= 2.0))
        throw IntentError::needsValue(QStringLiteral("temperature"), temperatureRangeText());
}

QCoro::Task<IntentAnswer> AIIntent::perform(IntentServices services) const
{
    // Copies: the caller's intent may go away while this runs.
    const QString prompt = prompts;
    const double temp = temperature;
    const std::optional<QString> modelName = requestModel(model);

    if (prompt.isEmpty())
        throw IntentError::needsValue(
            QStringLiteral("prompts"), intentText(intent_texts::kNeedsPrompt));
    checkTemperature(temp);
    checkPromptLength(prompt);

    const Bot fresh
        = co_await services.makeBot(BotAPIType::chatgpt, intentText(intent_texts::kAskTitle));
    // The bot is stored once the request is out, so that the request need not wait for the
    // store to open; a store that refuses it still lets the question be answered, only not kept.
    CoreDataStack *store = nullptr;
    bool record = false;
    const auto storeBot = [&services, &store, &record, fresh]() -> StoredBot {
        store = &services.openedStore();
        // The question, stored right after it, commits with the bot.
        store->joinNextWrite();
        StoreResult<Bot> stored = store->insertBot(fresh, BotType::conversaion());
        if (!stored) {
            qCWarning(lcApp) << "the asked question's conversation was not stored:"
                             << stored.error().message;
            return {store, fresh};
        }
        record = true;
        return {store, std::move(stored).value()};
    };
    const std::unique_ptr<ConversationEngine> engine = services.makeLateEngine(fresh, storeBot);

    qCDebug(lcApp) << "ask" << rawValue(model) << "temperature" << temp << "prompt:" << prompt;
    const EngineReply reply
        = co_await engine->askOnce(BotAPIType::chatgpt, prompt, temp, true, modelName);
    switch (reply.outcome) {
    case EngineReply::Outcome::Answer:
        qCDebug(lcApp) << "answer:" << reply.text;
        // A store that runs in memory keeps nothing past this process.
        co_return IntentAnswer {reply.text, record && reply.saved && !store->isInMemory()};
    case EngineReply::Outcome::Failed:
        qCInfo(lcApp) << "the ask failed";
        throw IntentError::requestFailed(reply.text, reply.partial);
    case EngineReply::Outcome::Nothing:
        break;
    }
    throw IntentError(IntentError::Kind::NoAnswer, intentText(intent_texts::kNoAnswer));
}

} // namespace quillora
