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
    std::unique_ptr<ConversationEngine> engine;
    bool record = false;
    if (StoreResult<Bot> stored = services.store->insertBot(fresh, BotType::conversaion())) {
        engine = services.makeEngine(stored.value());
        record = true;
    } else {
        // Still answered, only not kept.
        qCWarning(lcApp) << "the asked question's conversation was not stored:"
                         << stored.error().message;
        engine = services.makeEngine(fresh);
    }

    qCDebug(lcApp) << "ask" << rawValue(model) << "temperature" << temp << "prompt:" << prompt;
    const EngineReply reply
        = co_await engine->askOnce(BotAPIType::chatgpt, prompt, temp, record, modelName);
    switch (reply.outcome) {
    case EngineReply::Outcome::Answer:
        qCDebug(lcApp) << "answer:" << reply.text;
        // A store that runs in memory keeps nothing past this process.
        co_return IntentAnswer {reply.text, record && reply.saved && !services.store->isInMemory()};
    case EngineReply::Outcome::Failed:
        qCInfo(lcApp) << "the ask failed";
        throw IntentError::requestFailed(reply.text, reply.partial);
    case EngineReply::Outcome::Nothing:
        break;
    }
    throw IntentError(IntentError::Kind::NoAnswer, intentText(intent_texts::kNoAnswer));
}

} // namespace quillora
