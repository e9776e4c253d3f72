/*
 * Holds the list of pushed destinations and announces changes after they are made: pathChanged
 * comes first, then pushed or popped for a single step. Replacing the whole path emits pathChanged
 * alone.
 */
#include "ui/navigation_path.h"

namespace quillora {

NavigationStackPathManager::NavigationStackPathManager(QObject *parent)
    : QObject(parent)
{
}

void NavigationStackPathManager::setPath(const QVariantList &path)
{
    // An equal list emits nothing, so a binding that writes back the path it was just given does
    // not loop.
    if (path == m_path)
        return;
    m_path = path;
    Q_EMIT pathChanged();
}

void NavigationStackPathManager::append(const QVariant &destination)
{
    m_path.append(destination);
    Q_EMIT pathChanged();
    Q_EMIT pushed(destination);
}

void NavigationStackPathManager::removeLast()
{
    if (m_path.isEmpty())
        return;
    m_path.removeLast();
    Q_EMIT pathChanged();
    Q_EMIT popped();
}

} // namespace quillora
