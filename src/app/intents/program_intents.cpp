#include "app/intents/program_intents.h"

#include "app/intents/view_model_engine.h"
#include "bots/bot_file.h"

namespace quillora {

IntentServices programIntentServices(CoreDataStack &store)
{
    IntentServices services;
    services.store = &store;
    services.makeBot = [](BotAPIType apiType, QString title) -> QCoro::Task<Bot> {
        co_return createBot(apiType, title, std::nullopt);
    };
    services.makeEngine = [&store](const Bot &bot) -> std::unique_ptr<ConversationEngine> {
        return std::make_unique<ViewModelEngine>(store, bot);
    };
    return services;
}

} // namespace quillora
