/*
 * Holds the shared haptic objects, each made on first use and never deleted, and two kinds of
 * object that log their own creation and destruction.
 */
#include "foundation/diagnostics.h"

#include "foundation/logging.h"

#include <QRandomGenerator>

namespace quillora {

HapticManager::Impact &HapticManager::Impact::shared()
{
    static Impact *impact = new Impact;
    return *impact;
}

HapticManager::Selection &HapticManager::Selection::shared()
{
    static Selection *selection = new Selection;
    return *selection;
}

HapticManager::Notification &HapticManager::Notification::shared()
{
    static Notification *notification = new Notification;
    return *notification;
}

LifeMonitor::LifeMonitor(QString name)
    : m_name(std::move(name))
{
    // Reads the member because the parameter has already been moved from.
    qCDebug(lcFoundation).noquote() << m_name + QStringLiteral(" init");
}

LifeMonitor::~LifeMonitor()
{
    qCDebug(lcFoundation).noquote() << m_name + QStringLiteral(" deinit");
}

// bounded(1001) excludes its upper end, which gives 0 to 1000. Ids are drawn at random, so two
// objects can carry the same one.
StateObjectClass::StateObjectClass(QString type, QObject *parent)
    : QObject(parent)
    , m_type(std::move(type))
    , m_id(QRandomGenerator::global()->bounded(1001))
{
    qCDebug(lcFoundation).noquote() << QStringLiteral("type:%1 id:%2 init").arg(m_type).arg(m_id);
}

StateObjectClass::~StateObjectClass()
{
    qCDebug(lcFoundation).noquote() << QStringLiteral("type:%1 id:%2 deinit").arg(m_type).arg(m_id);
}

void StateObjectClass::setCount(int count)
{
    // Setting the same count again emits nothing, so bindings on it are not run needlessly.
    if (count == m_count)
        return;
    m_count = count;
    Q_EMIT countChanged();
}

} // namespace quillora
