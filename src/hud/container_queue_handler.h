#pragma once

#include "hud/container_channel.h"
#include "hud/container_configuration.h"
#include "hud/container_values.h"
#include "hud/identifiable_container_view.h"

#include <QAbstractListModel>
#include <QHash>
#include <QQmlEngine>
#include <memory>
#include <optional>

namespace quillora {

class ContainerManager;

// The queues of one overlay container. It registers the container's name with the manager,
// receives the manager's actions for that name on a later turn of the event loop, and applies
// the queue policy: which views are shown (the main queue, which is this model's rows), which
// wait (the temporary queue), when a waiting view moves up and with which animation views come
// and go. GUI thread only.
class ContainerQueueHandler : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString containerName READ container WRITE setContainer NOTIFY containerChanged)
    Q_PROPERTY(QVariantMap configuration READ configurationMap WRITE setConfigurationMap NOTIFY
            configurationChanged)
    Q_PROPERTY(quillora::HudLayout layout READ layout NOTIFY configurationChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int waitingCount READ waitingCount NOTIFY waitingCountChanged)
    Q_PROPERTY(bool connected READ isConnected NOTIFY connectedChanged)

public:
    enum class QueueType { main, temporary };
    Q_ENUM(QueueType)

    enum Role {
        EntryKeyRole = Qt::UserRole + 1,
        ViewIdRole,
        TypeNameRole,
        SourceRole,
        ComponentRole,
        ViewPropertiesRole,
        EnterDurationRole,
        ExitDurationRole,
        EasingRole,
        StackOrderRole,
        ItemAlignmentRole,
        TapToDismissRole,
        BackgroundStyleRole,
        BackgroundTransitionRole,
        ShadowRole,
        GestureRole,
        TransitionRole,
        AutoDismissSecondsRole,
    };
    Q_ENUM(Role)

    // For QML: set containerName and configuration, then connect().
    explicit ContainerQueueHandler(QObject *parent = nullptr);
    ContainerQueueHandler(const QString &container, ContainerManager &manager,
        ContainerViewQueueType queueType, std::optional<Animation> animation,
        double delayForShowingNext, quint64 maximumNumberOfViewsInMultiple,
        ContainerDisplayOrder displayOrder, QObject *parent = nullptr);
    // The same, with every setting (layout and fallbacks) taken from one configuration.
    ContainerQueueHandler(const QString &container, ContainerManager &manager,
        const ContainerConfiguration &configuration, QObject *parent = nullptr);
    ~ContainerQueueHandler() override;

    // Registers under the container's name (taking the name over) and subscribes. The name and
    // the queue type are fixed from the first connect() on.
    Q_INVOKABLE void connect();
    // Ends the subscription, gives up the name (only if it is still ours) and removes every
    // view without animation.
    Q_INVOKABLE void disconnect();
    [[nodiscard]] bool isConnected() const { return m_cancellable != nullptr; }

    [[nodiscard]] const QList<IdentifiableContainerView> &mainQueue() const { return m_mainQueue; }
    [[nodiscard]] const QList<IdentifiableContainerView> &tempQueue() const { return m_tempQueue; }
    [[nodiscard]] int count() const { return int(m_mainQueue.size()); }
    [[nodiscard]] int waitingCount() const { return int(m_tempQueue.size()); }
    [[nodiscard]] bool isTransferring() const { return m_transferring; }

    void dismiss(QUuid id, bool animated);
    void dismissAll(bool animated);
    void dismissShowing(bool animated);
    void dismissTopmostView(bool animated);
    void scheduleTransfer(double after);

    // Replaceable settings.
    void setAnimation(std::optional<Animation> animation) { m_animation = animation; }
    void setDelayForShowingNext(double seconds) { m_delayForShowingNext = seconds; }
    // Raising the maximum starts moving waiting views up.
    void setMaximumNumberOfViewsInMultiple(quint64 maximum);
    void setDisplayOrder(ContainerDisplayOrder order);
    [[nodiscard]] quint64 maximumNumberOfViewsInMultiple() const
    {
        return m_maximumNumberOfViewsInMultiple;
    }
    [[nodiscard]] ContainerViewQueueType queueType() const { return m_queueType; }

    [[nodiscard]] QString container() const { return m_container; }
    void setContainer(const QString &name);
    // The whole configuration: the four replaceable settings are written when any of them
    // changed; layout and per-view fallbacks take effect at the next draw.
    void setConfiguration(const ContainerConfiguration &configuration);
    [[nodiscard]] const ContainerConfiguration &configuration() const { return m_configuration; }
    [[nodiscard]] QVariantMap configurationMap() const { return m_configurationMap; }
    void setConfigurationMap(const QVariantMap &map);
    [[nodiscard]] HudLayout layout() const;

    // The container view's side: a shown view's own dismiss, and its time on screen.
    Q_INVOKABLE void dismissEntry(qulonglong entryKey);
    Q_INVOKABLE void dismissShowingFromBackground() { dismissShowing(true); }
    Q_INVOKABLE void entryAppeared(qulonglong entryKey);
    Q_INVOKABLE void entryDisappeared(qulonglong entryKey);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void containerChanged();
    void configurationChanged();
    void countChanged();
    void waitingCountChanged();
    void connectedChanged();
    // A view entered (queue main) or left a queue, with the animation used, in seconds.
    void viewPushed(const QUuid &id, double animationSeconds);
    void viewRemoved(
        const QUuid &id, ContainerQueueHandler::QueueType queue, double animationSeconds);

private:
    void receive(const OverlayContainerAction &action);
    void handleOneByOne(const OverlayContainerAction &action);
    void handleOneByOneWaitFinish(const OverlayContainerAction &action);
    void handleMultiple(const OverlayContainerAction &action);
    void handleDismissals(const OverlayContainerAction &action);

    std::optional<std::pair<IdentifiableContainerView, QueueType>> findView(QUuid id) const;
    void pushView(IdentifiableContainerView view, bool animated);
    void appendWaiting(IdentifiableContainerView view);
    void removeView(QUuid id, QueueType queue, const Animation &animation);
    void dismissFirstShownView();
    void transferFirstWaitingView();
    void mainQueueObserver();
    [[nodiscard]] bool hasRoomToShow() const;
    void stamp(IdentifiableContainerView &view);
    void log(const QString &message);
    void releaseRegistration();

    QList<IdentifiableContainerView> m_mainQueue;
    bool m_transferring = false;
    QList<IdentifiableContainerView> m_tempQueue;
    std::shared_ptr<ContainerSubscription> m_cancellable;
    std::shared_ptr<ContainerChannel> m_channel;
    QString m_container;
    ContainerViewQueueType m_queueType = ContainerViewQueueType::multiple;
    std::optional<Animation> m_animation;
    double m_delayForShowingNext = 0.5;
    ContainerDisplayOrder m_displayOrder = ContainerDisplayOrder::ascending;
    quint64 m_maximumNumberOfViewsInMultiple = std::numeric_limits<quint64>::max();
    ContainerManager *m_manager;

    ContainerConfiguration m_configuration;
    QVariantMap m_configurationMap;
    bool m_fixed = false; // name and queue type no longer change
    quint64 m_nextKey = 0;
    QHash<quint64, Animation> m_enterAnimation;
    QHash<quint64, Animation> m_exitAnimation;
    QHash<quint64, QMetaObject::Connection> m_bindingWatch;
    QHash<quint64, ContainerViewConfiguration> m_onScreen;
};

} // namespace quillora
