/*
 * Routes show and dismiss requests to overlay containers through a table that maps a container
 * name to its channel. A request looks up the channel, wraps its arguments in an
 * OverlayContainerAction and sends it; the container's queue handler on the other end decides what
 * happens to the view. A name missing from the table is logged and the request dropped. The
 * QML-facing methods convert strings, variants and empty values, then call the same C++ methods.
 * Changes to the table are announced with registrationsChanged().
 */
#include "hud/container_manager.h"

#include "hud/container_configuration_variant.h"

#include <QCoreApplication>
#include <QThread>

namespace quillora {

QString OverlayContainerAction::description() const
{
    switch (kind) {
    case Kind::show:
        // The multi-argument arg() fills all markers in one pass, so a type name that itself
        // contains %1 or %2 is not expanded again.
        return QStringLiteral("show(view: %1 %2, animated: %3)")
            .arg(view.view.typeName, view.id.toString(QUuid::WithoutBraces),
                animated ? u"true" : u"false");
    case Kind::dismiss:
        return QStringLiteral("dismiss(id: %1, animated: %2)")
            .arg(id.toString(QUuid::WithoutBraces), animated ? u"true" : u"false");
    case Kind::dismissAll:
        return QStringLiteral("dismissAll(animated: %1)").arg(animated ? u"true" : u"false");
    case Kind::dismissShowing:
        return QStringLiteral("dismissShowing(animated: %1)").arg(animated ? u"true" : u"false");
    case Kind::dismissTopmostView:
        return QStringLiteral("dismissTopmostView(animated: %1)")
            .arg(animated ? u"true" : u"false");
    }
    return {};
}

// A null logger is replaced by the default one here, but setLogger() stores whatever it gets,
// which is why sendMessage() still tests the pointer.
ContainerManager::ContainerManager(
    std::shared_ptr<OverlayContainerLoggerProtocol> logger, int debugLevel, QObject *parent)
    : QObject(parent)
    , m_logger(logger ? std::move(logger) : std::make_shared<OverlayContainerDefaultLogger>())
    , m_debugLevel(debugLevel)
{
}

ContainerManager &ContainerManager::shared()
{
    // Initialising a function-local static runs once even when several threads arrive together,
    // and the instance is never deleted. moveToThread() has to be called from the thread the
    // object lives in, which holds here because the same lambda has just created it. With no
    // application object yet, the manager stays on the creating thread.
    static ContainerManager *instance = [] {
        auto *manager = new ContainerManager;
        // First use may come from a worker (a banner); the manager belongs to the GUI thread.
        if (auto *app = QCoreApplication::instance(); app && manager->thread() != app->thread())
            manager->moveToThread(app->thread());
        return manager;
    }();
    return *instance;
}

ContainerManager *ContainerManagerForeign::create(QQmlEngine *, QJSEngine *)
{
    auto *manager = &ContainerManager::shared();
    // The object is shared with C++ callers of shared(), so a QML engine must not take ownership
    // and delete it when the engine goes away.
    QJSEngine::setObjectOwnership(manager, QJSEngine::CppOwnership);
    return manager;
}

void ContainerManager::sendMessage(
    OverlayContainerLogType type, const QString &message, int debugLevel)
{
    // A message passes when its level does not exceed m_debugLevel: at 1, errors sent with level 1
    // get through while information sent with level 2 is dropped.
    if (m_logger && m_debugLevel >= debugLevel)
        m_logger->log(type, message);
}

void ContainerManager::notRegistered(const QString &containerName)
{
    sendMessage(OverlayContainerLogType::error,
        QStringLiteral("Can't get view publisher for `") + containerName
            + QStringLiteral("`,The overlay container should be registered first."),
        1);
}

// Gives null for an unknown name after logging it, so callers must test the result before sending.
std::shared_ptr<ContainerChannel> ContainerManager::publisher(const QString &containerName)
{
    if (auto it = m_publishers.constFind(containerName); it != m_publishers.cend())
        return it.value();
    notRegistered(containerName);
    return nullptr;
}

// Clears the way for a new container of the same name and reports the clash as an error; a free
// name passes silently. The old container is not told: it may still hold its channel, but lookups
// by name no longer reach it.
void ContainerManager::removeExistingContainer(const QString &containerName)
{
    if (m_publishers.isEmpty() || !m_publishers.contains(containerName))
        return;
    removeContainer(containerName);
    sendMessage(OverlayContainerLogType::error,
        QStringLiteral("Container `") + containerName
            + QStringLiteral("` already exists. The new container will replace the old one."),
        1);
}

void ContainerManager::removeContainer(const QString &containerName)
{
    const bool removed = m_publishers.remove(containerName) > 0;
    sendMessage(OverlayContainerLogType::info,
        QStringLiteral("`") + containerName + QStringLiteral("` has been removed from manager"), 2);
    // Listeners hear about a removal only when the table really changed.
    if (removed)
        Q_EMIT registrationsChanged();
}

void ContainerManager::removeContainer(const QString &containerName, const ContainerChannel *owner)
{
    // When container A has been replaced by B under the same name, A still passes its own channel
    // here. That channel no longer matches the table entry, so the call returns and B stays
    // registered.
    if (auto it = m_publishers.constFind(containerName);
        it != m_publishers.cend() && it.value().get() != owner)
        return;
    removeContainer(containerName);
}

void ContainerManager::registerContainer(
    const QString &containerName, std::shared_ptr<ContainerChannel> channel)
{
    // insert() silently overwrites an existing entry, so a caller that wants the replacement
    // logged calls removeExistingContainer() first, as ContainerQueueHandler::connect() does.
    m_publishers.insert(containerName, std::move(channel));
    Q_EMIT registrationsChanged();
}

std::optional<QUuid> ContainerManager::showInContainer(ContainerView view, std::optional<QUuid> id,
    const QString &containerName, ContainerViewConfiguration configuration,
    PresentationBinding *isPresented, bool animated)
{
    // The lookup comes first so that nothing is sent and no id is handed out for an unregistered
    // name.
    const auto channel = publisher(containerName);
    if (!channel)
        return std::nullopt;
    const QUuid viewId = id.value_or(QUuid::createUuid());
    // Taken before the view is moved into the action below, since the log message still needs it.
    const QString typeName = view.typeName;
    channel->send(OverlayContainerAction::show(
        IdentifiableContainerView(viewId, std::move(view), std::move(configuration), isPresented),
        animated));
    sendMessage(OverlayContainerLogType::info,
        QStringLiteral("send view `") + typeName + QStringLiteral("` to container: `")
            + containerName + QLatin1Char('`'),
        2);
    // The same id later addresses the view in dismissInContainer().
    return viewId;
}

std::optional<QUuid> ContainerManager::showInContainer(ContainerView view,
    const QString &containerName, ContainerViewConfiguration configuration, bool animated)
{
    return showInContainer(
        std::move(view), std::nullopt, containerName, std::move(configuration), nullptr, animated);
}

void ContainerManager::dismissInContainer(QUuid id, const QString &containerName, bool animated)
{
    // Whether the id is known is left to the receiving handler, which ignores one it does not
    // hold.
    if (const auto channel = publisher(containerName))
        channel->send(OverlayContainerAction::dismiss(id, animated));
}

void ContainerManager::dismissAllInContainers(
    const QStringList &names, bool onlyShowing, bool animated)
{
    for (const QString &name : names) {
        const auto channel = publisher(name);
        // An unregistered name has been logged by publisher(); the remaining names are still
        // served.
        if (!channel)
            continue;
        channel->send(onlyShowing ? OverlayContainerAction::dismissShowing(animated)
                                  : OverlayContainerAction::dismissAll(animated));
    }
}

// Walks the registered containers rather than the given names, so a name in the list that is not
// registered has no effect and is not logged. An empty list reaches every container.
void ContainerManager::dismissAllExceptContainers(
    const QStringList &names, bool onlyShowing, bool animated)
{
    // Copy: a channel's send never changes the table, but keep iteration independent of it.
    const auto publishers = m_publishers;
    for (auto it = publishers.cbegin(); it != publishers.cend(); ++it) {
        if (names.contains(it.key(), Qt::CaseSensitive))
            continue;
        it.value()->send(onlyShowing ? OverlayContainerAction::dismissShowing(animated)
                                     : OverlayContainerAction::dismissAll(animated));
    }
}

void ContainerManager::dismissTopmostInContainers(const QStringList &names, bool animated)
{
    for (const QString &name : names) {
        if (const auto channel = publisher(name))
            channel->send(OverlayContainerAction::dismissTopmostView(animated));
    }
}

QString ContainerManager::show(const QString &containerName, const QVariant &view,
    const QVariantMap &properties, const QVariantMap &configuration, bool animated)
{
    ContainerView v = containerViewFromVariant(view);
    // Replaces any properties the conversion may have set; the map given by the caller is the one
    // that counts.
    v.properties = properties;
    const auto id = showInContainer(std::move(v), std::nullopt, containerName,
        viewConfigurationFromVariant(configuration), nullptr, animated);
    // The braceless form is what dismiss() takes back; an empty string tells QML that the
    // container was not registered.
    return id ? id->toString(QUuid::WithoutBraces) : QString();
}

void ContainerManager::dismiss(const QString &id, const QString &containerName, bool animated)
{
    // Text that is not a UUID parses to the null id, which matches no view shown with a generated
    // id.
    dismissInContainer(QUuid::fromString(id), containerName, animated);
}

void ContainerManager::dismissAll(const QStringList &names, bool onlyShowing, bool animated)
{
    dismissAllInContainers(names, onlyShowing, animated);
}

void ContainerManager::dismissTopmost(const QStringList &names, bool animated)
{
    dismissTopmostInContainers(names, animated);
}

void ContainerManager::showMessage(
    const QString &title, const QString &subTitle, const QUrl &icon, bool loading, double delay)
{
    // QML passes empty values for omitted arguments, and these become nullopt so that an empty
    // subtitle or icon counts as absent.
    showHUDMessage(title, subTitle.isEmpty() ? std::nullopt : std::optional(subTitle),
        icon.isEmpty() ? std::nullopt : std::optional(icon), loading, delay);
}

void ContainerManager::dismissHud(const QString &extraContainer)
{
    dismissHUDContainers(extraContainer.isEmpty() ? std::nullopt : std::optional(extraContainer));
}

} // namespace quillora
