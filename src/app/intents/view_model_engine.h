#pragma once

#include "app/intents/conversation_engine.h"

#include <memory>

namespace quillora {

class ViewModel;

// The conversation engine of one run: a chat view model over the bot, speech off. Banners it
// would show go to the log, since no window is there to show them; a failed save of the
// exchange comes back in the reply.
class ViewModelEngine : public ConversationEngine
{
public:
    ViewModelEngine(CoreDataStack &store, Bot bot);
    // Over a new bot stored by `storeBot` once the first request is out.
    ViewModelEngine(Bot bot, const std::function<StoredBot()> &storeBot);
    ~ViewModelEngine() override;

    // Off for a command, which has no window to keep responsive: see ViewModel.
    void setMakesRequestsOnThePool(bool on);

    QCoro::Task<EngineReply> askOnce(BotAPIType apiType, QString text, double temperature,
        bool record, std::optional<QString> model) override;
    QCoro::Task<EngineReply> send(QString text) override;

private:
    explicit ViewModelEngine(std::unique_ptr<ViewModel> model);

    std::unique_ptr<ViewModel> m_model;
    bool m_saveFailed = false;
};

} // namespace quillora
