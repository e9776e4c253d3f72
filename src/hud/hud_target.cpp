/*
 * Keeps the stack of container names that decides where banners go. A mutex guards the stack, so
 * any thread can read the target, and each change is announced by a signal once the lock is
 * released. The last entry is the current target and the first is the base; deliveryTarget checks
 * the stack against the containers registered at that moment.
 */
#include "hud/hud_target.h"

#include "hud/container_manager.h"

#include <QCoreApplication>
#include <QMutexLocker>

namespace quillora {

const QString &appContainerName()
{
    static const QString name = QStringLiteral("AppContainer");
    return name;
}

QString hudContainerName()
{
    return HudTarget::shared().current();
}

void setHudContainerName(const QString &name)
{
    HudTarget::shared().reset(name);
}

HudTarget::HudTarget()
    : m_stack {appContainerName()}
{
}

HudTarget &HudTarget::shared()
{
    static HudTarget *instance = [] {
        auto *target = new HudTarget;
        // The first caller may be on another thread; the object must live on the application's
        // thread, where QML uses it.
        if (auto *app = QCoreApplication::instance(); app && target->thread() != app->thread())
            target->moveToThread(app->thread());
        return target;
    }();
    return *instance;
}

HudTarget *HudTarget::create(QQmlEngine *, QJSEngine *)
{
    auto *target = &shared();
    // Without this the QML engine would take the singleton as its own and delete it with itself.
    QJSEngine::setObjectOwnership(target, QJSEngine::CppOwnership);
    return target;
}

QString HudTarget::current() const
{
    QMutexLocker lock(&m_mutex);
    return m_stack.isEmpty() ? appContainerName() : m_stack.constLast();
}

QStringList HudTarget::stack() const
{
    QMutexLocker lock(&m_mutex);
    return m_stack;
}

void HudTarget::push(const QString &name)
{
    {
        QMutexLocker lock(&m_mutex);
        m_stack.append(name);
    }
    // Emitted outside the lock, since a slot that calls current() would deadlock on this
    // non-recursive mutex.
    Q_EMIT changed();
}

void HudTarget::remove(const QString &name)
{
    {
        QMutexLocker lock(&m_mutex);
        // The index is -1 for an unknown name and 0 for the base, and both are ignored below.
        // Removing A from [AppContainer, A, B] leaves B as the target.
        const qsizetype at = m_stack.lastIndexOf(name);
        // The base stays: removing it would leave banners with no target at all.
        if (at <= 0)
            return;
        m_stack.removeAt(at);
    }
    Q_EMIT changed();
}

void HudTarget::setBase(const QString &name)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_stack.isEmpty() && m_stack.constFirst() == name)
            return;
        if (m_stack.isEmpty())
            m_stack = {name};
        else
            m_stack.first() = name;
    }
    Q_EMIT changed();
}

void HudTarget::reset(const QString &name)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_stack == QStringList {name})
            return;
        m_stack = {name};
    }
    Q_EMIT changed();
}

QString HudTarget::deliveryTarget(const QString &name, const ContainerManager &manager) const
{
    if (manager.isRegistered(name))
        return name;
    // Works on a copy, so the lock is not held while the manager is asked.
    const QStringList targets = stack();
    for (auto it = targets.crbegin(); it != targets.crend(); ++it) {
        if (manager.isRegistered(*it))
            return *it;
    }
    return appContainerName();
}

} // namespace quillora
