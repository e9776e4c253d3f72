#pragma once

#include "app/intents/conversation_engine.h"

namespace quillora {

// A small engine of its own for the intents while the program has no conversation engine
// to hand them: one whole (not streamed) chat request through the model-API client, the
// exchange saved into the bot's conversation. It keeps the bot's stored request, base prompt
// and context count; it knows nothing of rows, speech or usage estimates.
class DirectChatEngine : public ConversationEngine
{
public:
    DirectChatEngine(CoreDataStack &store, Bot bot);

    QCoro::Task<EngineReply> askOnce(BotAPIType apiType, QString text, double temperature, bool record,
                                     std::optional<QString> model) override;
    QCoro::Task<EngineReply> send(QString text) override;

private:
    CoreDataStack &m_store;
    Bot m_bot;
};

// A new, unsaved chat bot with the settings' default request, as the bot library makes one.
[[nodiscard]] QCoro::Task<Bot> makeDefaultBot(BotAPIType apiType, QString title);

} // namespace quillora
