/*
 * Keeps the number of bots in one list up to date for a view. A new key and a watched store change
 * both lead to recount(), which announces the number only when it differs.
 */
#include "store/bot_count.h"

#include "store/bot_type.h"

namespace quillora {

BotCount::BotCount(QObject *parent)
    : BotCount(nullptr, parent)
{
}

BotCount::BotCount(CoreDataStack *stack, QObject *parent)
    : QObject(parent)
    , m_watch(this, stack, CoreDataStack::BotsChanged | CoreDataStack::GroupsChanged,
          [this] { recount(); })
{
}

void BotCount::setListKey(const QString &key)
{
    if (key == m_listKey)
        return;
    m_listKey = key;
    Q_EMIT listKeyChanged();
    m_watch.schedule();
}

void BotCount::recount()
{
    CoreDataStack *store = m_watch.stack();
    if (!store || m_listKey.isEmpty())
        return;
    auto request = store->botFetchRequest(BotType::fromKey(m_listKey));
    auto counted = request ? store->countBots(*request) : StoreResult<qint64>(request.error());
    // A list that cannot be resolved and a failed count both end here, and the last good count
    // stays.
    if (!counted) {
        Q_EMIT countFailed(counted.error().message);
        return;
    }
    if (int(*counted) != m_count) {
        m_count = int(*counted);
        Q_EMIT countChanged();
    }
}

} // namespace quillora
