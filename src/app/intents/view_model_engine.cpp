/*
 * Runs questions through a ViewModel set up for use without a window and translates its replies
 * into EngineReply. Both public constructors delegate to the private one, which applies the shared
 * settings. Whether saving failed arrives by signal rather than in the ChatReply, so a member flag
 * carries it from the signal to the reply.
 */
#include "app/intents/view_model_engine.h"

#include "app/intents/one_shot_ask.h"
#include "app/logging.h"
#include "chat/view_model.h"
#include "platform/secret_store.h"
#include "store/core_data_stack.h"

namespace quillora {

namespace {

// The outcome Nothing leaves the reply as constructed, with only the saved mark set.
EngineReply toEngineReply(const ChatReply &reply, bool saved)
{
    EngineReply out;
    switch (reply.outcome) {
    case ChatReply::Outcome::Answer:
        out = EngineReply::answer(reply.text);
        break;
    case ChatReply::Outcome::Failed:
        out = EngineReply::failed(reply.text, reply.partial);
        break;
    case ChatReply::Outcome::Nothing:
        break;
    }
    out.saved = saved;
    return out;
}

} // namespace

ViewModelEngine::ViewModelEngine(CoreDataStack &store, Bot bot)
    : ViewModelEngine(
        std::make_unique<ViewModel>(ViewModel::PairKind::Chat, false, std::move(bot), &store))
{
}

// The closure keeps its own copy of storeBot, since it can run after the constructor's reference
// is gone.
ViewModelEngine::ViewModelEngine(Bot bot, const std::function<StoredBot()> &storeBot)
    : ViewModelEngine(std::make_unique<ViewModel>(
        ViewModel::PairKind::Chat, std::move(bot), [storeBot]() -> ViewModel::LateStore {
            StoredBot stored = storeBot();
            return {stored.store, std::move(stored.bot)};
        }))
{
    // A command's store opens beside its request (CoreDataStack::openSharedBeside()).
    m_model->setLateStoreOpening(&CoreDataStack::whenSharedOpened);
}

ViewModelEngine::ViewModelEngine(std::unique_ptr<ViewModel> model)
    : m_model(std::move(model))
{
    // No view shows this engine's rows.
    m_model->setParsesMarkdown(false);
    m_model->setEstimatesAtOnce(false);
    // A command reads its secrets while its request is made: the client waits for them.
    m_model->setWaitBeforeClient([]() -> QCoro::Task<> { co_await SecretStore::shared().load(); });
    m_model->setConnectsAhead(true);
    m_model->setNoticeSink(
        [](const QString &title, double) { qCInfo(lcApp).noquote() << "notice:" << title; });
    // The banner of a failed save is not seen here; the caller tells the user instead.
    QObject::connect(
        m_model.get(), &ViewModel::saveFailed, m_model.get(), [this] { m_saveFailed = true; });
}

// Defined here because the header only declares ViewModel, and unique_ptr needs the complete type
// to delete it.
ViewModelEngine::~ViewModelEngine() = default;

void ViewModelEngine::setMakesRequestsOnThePool(bool on)
{
    m_model->setMakesRequestsOnThePool(on);
}

QCoro::Task<EngineReply> ViewModelEngine::askOnce(
    BotAPIType apiType, QString text, double temperature, bool record, std::optional<QString> model)
{
    // The flag outlasts a call, so an earlier failure would otherwise mark this reply unsaved.
    // Calls on one engine share it and must not overlap.
    m_saveFailed = false;
    // Qualified, because the member of the same name hides the free function.
    const ChatReply reply = co_await quillora::askOnce(
        *m_model, apiType, std::move(text), temperature, record, std::move(model));
    // The flag is read after the await, so a failure signalled during the exchange counts.
    co_return toEngineReply(reply, !m_saveFailed);
}

QCoro::Task<EngineReply> ViewModelEngine::send(QString text)
{
    m_saveFailed = false;
    const ChatReply reply = co_await m_model->send(std::move(text), {}, false);
    co_return toEngineReply(reply, !m_saveFailed);
}

} // namespace quillora
