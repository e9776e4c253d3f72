#pragma once

#include "hud/container_channel.h"
#include "hud/container_configuration.h"
#include "hud/identifiable_container_view.h"
#include "hud/overlay_container_logger.h"

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QUuid>
#include <concepts>
#include <memory>
#include <optional>

namespace quillora {

class PresentationBinding;

// A value that is both a view and its own per-view configuration (a banner Message).
template<typename V>
concept SelfConfiguredView = requires(const V &v)
{
    {
        v.containerView()
        } -> std::convertible_to<ContainerView>;
    {
        v.configuration()
        } -> std::convertible_to<ContainerViewConfiguration>;
};

// Shows views in, and removes them from, overlay containers addressed by name. Containers
// register while they are on screen; a name nobody registered is no error to the caller.
// GUI thread only, except showHUDMessage().
class ContainerManager : public QObject
{
    Q_OBJECT

public:
    explicit ContainerManager(std::shared_ptr<OverlayContainerLoggerProtocol> logger = {},
        int debugLevel = 0, QObject *parent = nullptr);

    static ContainerManager &shared();

    // Registration, used by the containers' queue handlers.
    [[nodiscard]] const QHash<QString, std::shared_ptr<ContainerChannel>> &publishers() const
    {
        return m_publishers;
    }
    [[nodiscard]] std::shared_ptr<ContainerChannel> publisher(const QString &containerName);
    void removeExistingContainer(const QString &containerName);
    void removeContainer(const QString &containerName);
    // Removes the name only while it still belongs to `owner`: a container that goes away must
    // not take a replacement's registration with it.
    void removeContainer(const QString &containerName, const ContainerChannel *owner);
    void registerContainer(const QString &containerName, std::shared_ptr<ContainerChannel> channel);
    [[nodiscard]] bool isRegistered(const QString &containerName) const
    {
        return m_publishers.contains(containerName);
    }

    // Showing and dismissing. The returned id means the action was sent, not that the view is
    // on screen yet: containers act on a later turn of the event loop.
    std::optional<QUuid> showInContainer(ContainerView view, std::optional<QUuid> id,
        const QString &containerName, ContainerViewConfiguration configuration,
        PresentationBinding *isPresented, bool animated);
    std::optional<QUuid> showInContainer(ContainerView view, const QString &containerName,
        ContainerViewConfiguration configuration, bool animated);
    template<SelfConfiguredView V>
    std::optional<QUuid> showInContainer(const V &view, const QString &containerName, bool animated)
    {
        return showInContainer(view.containerView(), std::nullopt, containerName,
            view.configuration(), nullptr, animated);
    }
    void dismissInContainer(QUuid id, const QString &containerName, bool animated);
    void dismissAllInContainers(const QStringList &names, bool onlyShowing, bool animated);
    void dismissAllExceptContainers(const QStringList &names, bool onlyShowing, bool animated);
    void dismissTopmostInContainers(const QStringList &names, bool animated);

    // Logging gate: errors use level 1, information level 2; debugLevel 0 silences everything.
    [[nodiscard]] std::shared_ptr<OverlayContainerLoggerProtocol> logger() const
    {
        return m_logger;
    }
    void setLogger(std::shared_ptr<OverlayContainerLoggerProtocol> logger)
    {
        m_logger = std::move(logger);
    }
    [[nodiscard]] int debugLevel() const { return m_debugLevel; }
    void setDebugLevel(int level) { m_debugLevel = level; }
    void sendMessage(OverlayContainerLogType type, const QString &message, int debugLevel);

    // Banner messages in the container that currently receives them (hudContainerName()).
    // Callable from any thread: the target is read at the call, the banner is sent on the GUI
    // thread. icon is an image URL (qrc:, file: or image://).
    static void showHUDMessage(const QString &title,
        const std::optional<QString> &subTitle = std::nullopt,
        const std::optional<QUrl> &icon = std::nullopt, bool loading = false, double delay = 2.5);
    // Removes every banner from the HUD containers (and from extraContainer). GUI thread.
    static void dismissHUDContainers(const std::optional<QString> &extraContainer = std::nullopt);

    // The same for QML. view is a URL (text or url) or a Component; configuration is a map
    // of per-view settings (see viewConfigurationFromVariant). Answers the id, or "".
    Q_INVOKABLE QString show(const QString &containerName, const QVariant &view,
        const QVariantMap &properties = {}, const QVariantMap &configuration = {},
        bool animated = true);
    Q_INVOKABLE void dismiss(const QString &id, const QString &containerName, bool animated = true);
    Q_INVOKABLE void dismissAll(
        const QStringList &names, bool onlyShowing = false, bool animated = true);
    Q_INVOKABLE void dismissTopmost(const QStringList &names, bool animated = true);
    Q_INVOKABLE void showMessage(const QString &title, const QString &subTitle = {},
        const QUrl &icon = {}, bool loading = false, double delay = 2.5);
    Q_INVOKABLE void dismissHud(const QString &extraContainer = {});
    Q_INVOKABLE bool registered(const QString &containerName) const
    {
        return isRegistered(containerName);
    }

Q_SIGNALS:
    // Containers came or went; the HUD target falls back to a registered one.
    void registrationsChanged();

private:
    void notRegistered(const QString &containerName);

    QHash<QString, std::shared_ptr<ContainerChannel>> m_publishers;
    std::shared_ptr<OverlayContainerLoggerProtocol> m_logger;
    int m_debugLevel;
};

// QML sees the shared manager as the singleton ContainerManager.
struct ContainerManagerForeign
{
    Q_GADGET
    QML_FOREIGN(ContainerManager)
    QML_NAMED_ELEMENT(ContainerManager)
    QML_SINGLETON

public:
    static ContainerManager *create(QQmlEngine *, QJSEngine *);
};

} // namespace quillora
