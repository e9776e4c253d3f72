/*
 * Turns changes of an inherited Boolean into calls on a container manager. Both constructors route
 * valueChanged first to presentedChanged, which shows or dismisses the view, and then to the
 * notify signal isPresentedChanged. The setters store what the next show or dismissal will use and
 * emit settingsChanged; they make no call to the manager.
 */
#include "hud/show_container_view_modifier.h"

#include "hud/container_configuration_variant.h"
#include "hud/container_manager.h"

namespace quillora {

// Used for objects built by QML: m_ready stays false until componentComplete(), so property values
// assigned during creation do not reach the manager. The other constructor leaves m_ready at its
// default of true and reacts at once.
ShowContainerViewModifier::ShowContainerViewModifier(QObject *parent)
    : PresentationBinding(false, parent)
    , m_manager(&ContainerManager::shared())
    , m_ready(false)
{
    QObject::connect(this, &PresentationBinding::valueChanged, this,
        &ShowContainerViewModifier::presentedChanged);
    QObject::connect(this, &PresentationBinding::valueChanged, this,
        &ShowContainerViewModifier::isPresentedChanged);
}

ShowContainerViewModifier::ShowContainerViewModifier(QString container, ContainerView view,
    ContainerViewConfiguration configuration, bool isPresented, bool animated,
    ContainerManager *manager, QObject *parent)
    : PresentationBinding(isPresented, parent)
    , m_container(std::move(container))
    , m_view(std::move(view))
    , m_animated(animated)
    , m_configuration(std::move(configuration))
    , m_manager(manager ? manager : &ContainerManager::shared())
{
    // Qt runs connected slots in the order of connection, so by the time isPresentedChanged
    // reaches a handler the view has been shown and viewId is already the new one.
    QObject::connect(this, &PresentationBinding::valueChanged, this,
        &ShowContainerViewModifier::presentedChanged);
    QObject::connect(this, &PresentationBinding::valueChanged, this,
        &ShowContainerViewModifier::isPresentedChanged);
}

void ShowContainerViewModifier::presentedChanged(bool value)
{
    // Values given while QML builds the object are the starting state, not changes.
    if (!m_ready)
        return;
    if (value) {
        // Passing `this` hands the manager the binding that goes with the view. The returned id is
        // kept for the later dismissal and is not cleared by it, so viewId goes on naming the view
        // shown last.
        m_identifiableViewID = m_manager->showInContainer(
            m_view, std::nullopt, m_container, m_configuration, this, true);
        Q_EMIT viewIdChanged();
    } else if (m_identifiableViewID) {
        m_manager->dismissInContainer(*m_identifiableViewID, m_container, m_animated);
    }
}

void ShowContainerViewModifier::setContainer(const QString &container)
{
    if (m_container == container)
        return;
    m_container = container;
    Q_EMIT settingsChanged();
}

void ShowContainerViewModifier::setAnimated(bool animated)
{
    if (m_animated == animated)
        return;
    m_animated = animated;
    Q_EMIT settingsChanged();
}

void ShowContainerViewModifier::setViewVariant(const QVariant &view)
{
    // The properties live inside m_view, which the next lines replace. Saving them first lets
    // `view` and `properties` be set in either order without one wiping out the other.
    const QVariantMap properties = m_view.properties;
    m_viewVariant = view;
    m_view = containerViewFromVariant(view);
    m_view.properties = properties;
    Q_EMIT settingsChanged();
}

void ShowContainerViewModifier::setProperties(const QVariantMap &properties)
{
    m_view.properties = properties;
    Q_EMIT settingsChanged();
}

void ShowContainerViewModifier::setConfigurationMap(const QVariantMap &map)
{
    m_configurationMap = map;
    m_configuration = viewConfigurationFromVariant(map);
    Q_EMIT settingsChanged();
}

QString ShowContainerViewModifier::viewIdText() const
{
    return m_identifiableViewID ? m_identifiableViewID->toString(QUuid::WithoutBraces) : QString();
}

} // namespace quillora
