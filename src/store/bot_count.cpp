#include "store/bot_count.h"

#include "store/bot_type.h"

namespace quillora {

BotCount::BotCount(QObject *parent)
    : BotCount(nullptr, parent)
{
}

BotCount::BotCount(CoreDataStack *stack, QObject *parent)
    : QObject(parent)
    , m_stack(stack)
    , m_stackGiven(stack != nullptr)
{
}

void BotCount::setListKey(const QString &key)
{
    if (key == m_listKey)
        return;
    m_listKey = key;
    Q_EMIT listKeyChanged();
    scheduleCount();
}

CoreDataStack *BotCount::stack()
{
    if (!m_stack && !m_stackGiven)
        m_stack = &CoreDataStack::shared();
    if (m_stack && !m_connected) {
        m_connected = true;
        connect(m_stack, &CoreDataStack::changed, this, [this](CoreDataStack::Changes changes) {
            if (changes & (CoreDataStack::BotsChanged | CoreDataStack::GroupsChanged))
                scheduleCount();
        });
    }
    return m_stack;
}

void BotCount::scheduleCount()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pending = false;
            recount();
        },
        Qt::QueuedConnection);
}

void BotCount::recount()
{
    CoreDataStack *store = stack();
    if (!store || m_listKey.isEmpty())
        return;
    auto request = store->botFetchRequest(BotType::fromKey(m_listKey));
    auto counted = request ? store->countBots(*request) : StoreResult<qint64>(request.error());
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
