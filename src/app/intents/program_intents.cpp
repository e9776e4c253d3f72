#include "app/intents/program_intents.h"

#include "app/intents/direct_chat_engine.h"

namespace quillora {

IntentServices programIntentServices(CoreDataStack &store)
{
    IntentServices services;
    services.store = &store;
    services.makeBot = [](BotAPIType apiType, QString title) { return makeDefaultBot(apiType, std::move(title)); };
    services.makeEngine = [&store](const Bot &bot) -> std::unique_ptr<ConversationEngine> {
        return std::make_unique<DirectChatEngine>(store, bot);
    };
    return services;
}

} // namespace quillora
