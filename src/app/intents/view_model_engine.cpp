#include "app/intents/view_model_engine.h"

#include "chat/view_model.h"
#include "foundation/logging.h"

namespace quillora {

namespace {

EngineReply toEngineReply(const ChatReply &reply)
{
    switch (reply.outcome) {
    case ChatReply::Outcome::Answer:
        return EngineReply::answer(reply.text);
    case ChatReply::Outcome::Failed:
        return EngineReply::failed(reply.text);
    case ChatReply::Outcome::Nothing:
        break;
    }
    return EngineReply::nothing();
}

} // namespace

ViewModelEngine::ViewModelEngine(CoreDataStack &store, Bot bot)
    : m_model(std::make_unique<ViewModel>(ViewModel::PairKind::Chat, false, std::move(bot), &store))
{
    m_model->setNoticeSink([](const QString &title, double) { qCInfo(lcApp).noquote() << "notice:" << title; });
}

ViewModelEngine::~ViewModelEngine() = default;

QCoro::Task<EngineReply> ViewModelEngine::askOnce(BotAPIType apiType, QString text, double temperature, bool record,
                                                   std::optional<QString> model)
{
    co_return toEngineReply(co_await m_model->askOnce(apiType, std::move(text), temperature, record, std::move(model)));
}

QCoro::Task<EngineReply> ViewModelEngine::send(QString text)
{
    co_return toEngineReply(co_await m_model->send(std::move(text), {}, false));
}

} // namespace quillora
