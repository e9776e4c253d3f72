#include "store/store_list_model.h"

#include "store/store_object_id.h"

namespace quillora {

StoreListModel::StoreListModel(CoreDataStack *stack, CoreDataStack::Changes watched, QObject *parent)
    : QAbstractListModel(parent)
    , m_stack(stack)
    , m_stackGiven(stack != nullptr)
    , m_watched(watched)
{
}

int StoreListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(size());
}

CoreDataStack *StoreListModel::stack()
{
    if (!m_stack && !m_stackGiven)
        m_stack = &CoreDataStack::shared();
    if (!m_stack)
        return nullptr;
    if (!m_connected) {
        m_connected = true;
        connect(m_stack, &CoreDataStack::changed, this, [this](CoreDataStack::Changes changes) {
            if (changes & m_watched)
                scheduleRefresh();
        });
    }
    return m_stack;
}

void StoreListModel::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refreshPending = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void BotRowsListModel::setBotId(const QString &botId)
{
    if (botId == m_botId)
        return;
    m_botId = botId;
    Q_EMIT botIdChanged();
    scheduleRefresh();
}

std::optional<Bot> BotRowsListModel::fetchBot()
{
    if (m_botId.isEmpty() || !stack())
        return std::nullopt;
    const auto objectId = StoreObjectId::fromUri(m_botId);
    auto bot = stack()->bot(objectId ? WrappedID(*objectId) : WrappedID(m_botId));
    if (!bot) {
        Q_EMIT fetchFailed(bot.error().message);
        return std::nullopt;
    }
    return std::move(bot).value();
}

} // namespace quillora
