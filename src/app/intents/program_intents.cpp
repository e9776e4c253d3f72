/*
 * Fills an IntentServices with closures that make bots and engines, over a store that is either
 * open already or opened on demand. Both overloads start from engineServices() and add their own
 * makeEngine, which needs a store at once, while makeLateEngine gets its store through the
 * callback.
 */
#include "app/intents/program_intents.h"

#include "app/intents/view_model_engine.h"
#include "bots/bot_file.h"

namespace quillora {

namespace {

IntentServices engineServices(bool onThePool)
{
    IntentServices services;
    services.makeBot = [](BotAPIType apiType, QString title) -> QCoro::Task<Bot> {
        co_return createBot(apiType, title, std::nullopt);
    };
    services.makeLateEngine
        = [onThePool](const Bot &bot,
              std::function<StoredBot()> storeBot) -> std::unique_ptr<ConversationEngine> {
        auto engine = std::make_unique<ViewModelEngine>(bot, storeBot);
        engine->setMakesRequestsOnThePool(onThePool);
        return engine;
    };
    return services;
}

} // namespace

IntentServices programIntentServices(CoreDataStack &store)
{
    IntentServices services = engineServices(true);
    services.store = &store;
    // The store is captured by reference, so it must outlive the services and their copies.
    services.makeEngine = [&store](const Bot &bot) -> std::unique_ptr<ConversationEngine> {
        return std::make_unique<ViewModelEngine>(store, bot);
    };
    return services;
}

IntentServices programIntentServices(std::function<CoreDataStack &()> openStore)
{
    IntentServices services = engineServices(false);
    services.openStore = openStore;
    // Nothing is opened while the services are put together; openStore first runs when an engine
    // is asked for.
    services.makeEngine = [openStore](const Bot &bot) -> std::unique_ptr<ConversationEngine> {
        auto engine = std::make_unique<ViewModelEngine>(openStore(), bot);
        engine->setMakesRequestsOnThePool(false);
        return engine;
    };
    return services;
}

} // namespace quillora
