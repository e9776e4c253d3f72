/*
 * Turns the store's change signals into queued refreshes, with one pending at a time. A watch
 * connects to its stack the first time stack() finds one, so a view hears of changes only after it
 * has asked for the stack once. Until then only schedule() leads to a refresh.
 */
#include "store/store_list_model.h"

#include "store/store_object_id.h"

namespace quillora {

StoreChangeWatch::StoreChangeWatch(QObject *owner, CoreDataStack *stack,
    CoreDataStack::Changes watched, std::function<void()> refresh)
    : m_owner(owner)
    , m_stack(stack)
    , m_stackGiven(stack != nullptr)
    , m_watched(watched)
    , m_refresh(std::move(refresh))
{
}

CoreDataStack *StoreChangeWatch::stack()
{
    if (!m_stack && !m_stackGiven)
        m_stack = &CoreDataStack::shared();
    if (!m_stack)
        return nullptr;
    if (!m_connected) {
        m_connected = true;
        QObject::connect(
            m_stack, &CoreDataStack::changed, m_owner, [this](CoreDataStack::Changes changes) {
                // The mask is read at each signal, so setWatched() needs no new connection.
                if (changes & m_watched)
                    schedule();
            });
    }
    return m_stack;
}

void StoreChangeWatch::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        m_owner,
        [this] {
            // Cleared first, so a change that arrives during the refresh queues another one.
            m_pending = false;
            m_refresh();
        },
        Qt::QueuedConnection);
}

StoreListModel::StoreListModel(
    CoreDataStack *stack, CoreDataStack::Changes watched, QObject *parent)
    : QAbstractListModel(parent)
    , m_watch(this, stack, watched, [this] { refresh(); })
{
}

int StoreListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(size());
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
    // The empty id is tested first, so that it does not make stack() look up or connect anything.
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
