#include "app/intents/program_intents.h"

#include "app/intents/view_model_engine.h"
#include "bots/bot_file.h"

namespace quillora {

namespace {

IntentServices engineServices()
{
    IntentServices services;
    services.makeBot = [](BotAPIType apiType, QString title) -> QCoro::Task<Bot> {
        co_return createBot(apiType, title, std::nullopt);
    };
    services.makeLateEngine
        = [](const Bot &bot,
              std::function<StoredBot()> storeBot) -> std::unique_ptr<ConversationEngine> {
        return std::make_unique<ViewModelEngine>(bot, storeBot);
    };
    return services;
}

} // namespace

IntentServices programIntentServices(CoreDataStack &store)
{
    IntentServices services = engineServices();
    services.store = &store;
    services.makeEngine = [&store](const Bot &bot) -> std::unique_ptr<ConversationEngine> {
        return std::make_unique<ViewModelEngine>(store, bot);
    };
    return services;
}

IntentServices programIntentServices(std::function<CoreDataStack &()> openStore)
{
    IntentServices services = engineServices();
    services.openStore = openStore;
    services.makeEngine = [openStore](const Bot &bot) -> std::unique_ptr<ConversationEngine> {
        return std::make_unique<ViewModelEngine>(openStore(), bot);
    };
    return services;
}

} // namespace quillora
