/*
 * Receives a container's show and dismiss actions, decides which views are shown and which wait,
 * and offers the shown ones to QML as a list model. connect() registers a channel with the
 * manager; from then on receive() picks a handler by queue type. Views enter the model through
 * pushView() and leave it through removeView(), and both end in mainQueueObserver(), which pulls
 * waiting views from m_tempQueue into m_mainQueue when there is room. Each push gives a view a
 * fresh entryKey, which ties together its animations, its flag watcher and its appear and
 * disappear actions.
 */
#include "hud/container_queue_handler.h"

#include "hud/container_configuration_variant.h"
#include "hud/container_manager.h"

#include <QEasingCurve>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>

namespace quillora {

namespace {

// The number reaches QML through EasingRole, so it has to be a QEasingCurve type and not the
// enum's own value.
int easingType(Animation::Curve curve)
{
    switch (curve) {
    case Animation::Curve::easeInOut:
        return QEasingCurve::InOutQuad;
    case Animation::Curve::easeIn:
        return QEasingCurve::InQuad;
    case Animation::Curve::easeOut:
        return QEasingCurve::OutQuad;
    case Animation::Curve::linear:
        return QEasingCurve::Linear;
    }
    return QEasingCurve::Linear;
}

} // namespace

// Gives no name and does not set m_fixed, so setContainer() and setConfiguration() can choose the
// name and queue type until connect() settles them.
ContainerQueueHandler::ContainerQueueHandler(QObject *parent)
    : QAbstractListModel(parent)
    , m_manager(&ContainerManager::shared())
    , m_configuration(ContainerViewDisplayType::vertical, ContainerViewQueueType::multiple)
{
}

// Name and queue type are final from here on: with m_fixed set, setContainer() does nothing and
// setConfiguration() keeps the queue type.
ContainerQueueHandler::ContainerQueueHandler(const QString &container, ContainerManager &manager,
    ContainerViewQueueType queueType, std::optional<Animation> animation,
    double delayForShowingNext, quint64 maximumNumberOfViewsInMultiple,
    ContainerDisplayOrder displayOrder, QObject *parent)
    : QAbstractListModel(parent)
    , m_container(container)
    , m_queueType(queueType)
    , m_animation(animation)
    , m_delayForShowingNext(delayForShowingNext)
    , m_displayOrder(displayOrder)
    , m_maximumNumberOfViewsInMultiple(maximumNumberOfViewsInMultiple)
    , m_manager(&manager)
    , m_configuration(ContainerViewDisplayType::vertical, queueType)
    , m_fixed(true)
{
    // The queue logic reads the members while layout() and data() read m_configuration, so both
    // get the same values. setConfiguration() also compares against this copy to see what changed.
    m_configuration.animation = animation;
    m_configuration.delayForShowingNext = delayForShowingNext;
    m_configuration.maximumNumberOfViewsInMultiple = maximumNumberOfViewsInMultiple;
    m_configuration.displayOrder = displayOrder;
}

ContainerQueueHandler::ContainerQueueHandler(const QString &container, ContainerManager &manager,
    const ContainerConfiguration &configuration, QObject *parent)
    : ContainerQueueHandler(container, manager, configuration.queueType, configuration.animation,
        configuration.delayForShowingNext, configuration.maximumNumberOfViewsInMultiple,
        configuration.displayOrder, parent)
{
    // The delegated constructor takes over just the queue settings; this assignment brings in the
    // others that layout() and resolveViewSettings() work from.
    m_configuration = configuration;
}

ContainerQueueHandler::~ContainerQueueHandler()
{
    // A container destroyed without leaving the screen first still gives its name back and
    // clears the flags of the views it held.
    if (m_cancellable)
        releaseRegistration();
    // The braces copy both queues, so the loop stays valid even if clearing a flag leads back into
    // dismiss() and changes the members.
    for (const auto &queue : {m_tempQueue, m_mainQueue}) {
        for (const auto &view : queue) {
            if (view.isPresented)
                view.isPresented->setValue(false);
        }
    }
}

// Applies the same threshold as sendMessage() does for level 2, before making the call.
void ContainerQueueHandler::log(const QString &message)
{
    if (m_manager->debugLevel() > 1 && m_manager->logger())
        m_manager->sendMessage(OverlayContainerLogType::info, message, 2);
}

void ContainerQueueHandler::setContainer(const QString &name)
{
    if (m_fixed || name == m_container)
        return;
    m_container = name;
    Q_EMIT containerChanged();
}

// Takes over the container's name and starts listening. An earlier holder is removed before the
// new channel is registered, so that the replacement is logged. m_channel is kept because
// releaseRegistration() needs it to prove that the name still belongs to this handler.
void ContainerQueueHandler::connect()
{
    m_fixed = true;
    m_manager->removeExistingContainer(m_container);
    auto channel = std::make_shared<ContainerChannel>();
    m_manager->registerContainer(m_container, channel);
    m_channel = channel;
    // The context is this handler: an action that arrives after it is gone is dropped.
    m_cancellable = channel->subscribe(
        this, [this](const OverlayContainerAction &action) { receive(action); });
    log(QStringLiteral("container `") + m_container + QStringLiteral("` connected"));
    Q_EMIT connectedChanged();
}

// Ends the subscription, then removes the name only if it still maps to this handler's channel.
// The channel pointer is dropped last because the ownership check uses it.
void ContainerQueueHandler::releaseRegistration()
{
    m_cancellable.reset();
    m_manager->removeContainer(m_container, m_channel.get());
    m_channel.reset();
}

void ContainerQueueHandler::disconnect()
{
    const bool wasConnected = m_cancellable != nullptr;
    // Leaving the manager comes first, so no new view can be sent while the existing ones are
    // being dismissed.
    releaseRegistration();
    dismissAll(false);
    log(QStringLiteral("container `") + m_container + QStringLiteral("` disconnected"));
    if (wasConnected)
        Q_EMIT connectedChanged();
}

void ContainerQueueHandler::receive(const OverlayContainerAction &action)
{
    log(QLatin1Char('`') + m_container + QStringLiteral("` get a action from manager ")
        + action.description());
    switch (m_queueType) {
    case ContainerViewQueueType::oneByOne:
        handleOneByOne(action);
        break;
    case ContainerViewQueueType::oneByOneWaitFinish:
        handleOneByOneWaitFinish(action);
        break;
    case ContainerViewQueueType::multiple:
        handleMultiple(action);
        break;
    }
}

void ContainerQueueHandler::handleDismissals(const OverlayContainerAction &action)
{
    switch (action.kind) {
    case OverlayContainerAction::Kind::dismiss:
        dismiss(action.id, action.animated);
        break;
    case OverlayContainerAction::Kind::dismissAll:
        dismissAll(action.animated);
        break;
    case OverlayContainerAction::Kind::dismissShowing:
        dismissShowing(action.animated);
        break;
    case OverlayContainerAction::Kind::dismissTopmostView:
        dismissTopmostView(action.animated);
        break;
    // The three queue handlers deal with show before coming here, so nothing is left to do for it.
    case OverlayContainerAction::Kind::show:
        break;
    }
}

void ContainerQueueHandler::handleOneByOne(const OverlayContainerAction &action)
{
    if (action.kind != OverlayContainerAction::Kind::show)
        return handleDismissals(action);
    // The old view leaves before the new one enters, so at most one is shown in this mode. Its
    // dismissal is animated even when the new view is shown without animation.
    dismissFirstShownView();
    pushView(action.view, action.animated);
}

void ContainerQueueHandler::handleOneByOneWaitFinish(const OverlayContainerAction &action)
{
    if (action.kind != OverlayContainerAction::Kind::show)
        return handleDismissals(action);
    if (!m_mainQueue.isEmpty())
        appendWaiting(action.view);
    else
        pushView(action.view, action.animated);
}

void ContainerQueueHandler::handleMultiple(const OverlayContainerAction &action)
{
    if (action.kind != OverlayContainerAction::Kind::show)
        return handleDismissals(action);
    // A new view never overtakes a waiting one.
    if (quint64(m_mainQueue.size()) >= m_maximumNumberOfViewsInMultiple || !m_tempQueue.isEmpty())
        appendWaiting(action.view);
    else
        pushView(action.view, action.animated);
}

// Marks the view's place in time. The clock alone can give two views the same time, so a counter
// shared by all handlers breaks the tie. pushView() stamps again, so a view that waited is ordered
// by when it was shown, not by when it was queued.
void ContainerQueueHandler::stamp(IdentifiableContainerView &view)
{
    static quint64 order = 0;
    view.timeStamp = QDateTime::currentDateTimeUtc();
    view.stampOrder = ++order;
}

void ContainerQueueHandler::appendWaiting(IdentifiableContainerView view)
{
    stamp(view);
    view.entryKey = ++m_nextKey;
    m_tempQueue.append(std::move(view));
    Q_EMIT waitingCountChanged();
}

// Shows a view at once by appending it as the last row. It gets a new stamp and key here even if
// it was stamped while waiting, so keys are not reused between two showings of the same id.
void ContainerQueueHandler::pushView(IdentifiableContainerView view, bool animated)
{
    stamp(view);
    view.entryKey = ++m_nextKey;
    const Animation animation = effectiveAnimation(view.configuration, m_animation, animated);
    const QUuid id = view.id;
    const quint64 key = view.entryKey;
    if (view.isPresented) {
        // A false written from outside dismisses the view, animated.
        m_bindingWatch.insert(key,
            QObject::connect(view.isPresented.data(), &PresentationBinding::valueChanged, this,
                [this, id](bool value) {
                    if (!value)
                        dismiss(id, true);
                }));
    }
    // Stored before the row is inserted, because a delegate created during the insertion already
    // asks data() for its enter duration and easing.
    m_enterAnimation.insert(key, animation);
    const int row = int(m_mainQueue.size());
    beginInsertRows({}, row, row);
    m_mainQueue.append(std::move(view));
    endInsertRows();
    Q_EMIT countChanged();
    Q_EMIT viewPushed(id, animation.duration);
    // Comes last, when the row is complete: with room left and no delay, this pushes the next
    // waiting view recursively.
    mainQueueObserver();
}

// Runs after each change to the shown views and starts moving a waiting one up if the queue type
// allows it. In wait-finish mode that takes an empty main queue. In multiple mode m_transferring
// keeps several removals in a row from each starting a timer; the view moved by the one transfer
// triggers the next through pushView().
void ContainerQueueHandler::mainQueueObserver()
{
    switch (m_queueType) {
    case ContainerViewQueueType::oneByOneWaitFinish:
        if (m_mainQueue.isEmpty())
            scheduleTransfer(m_delayForShowingNext);
        break;
    case ContainerViewQueueType::multiple:
        if (quint64(m_mainQueue.size()) < m_maximumNumberOfViewsInMultiple && !m_transferring) {
            m_transferring = true;
            scheduleTransfer(m_delayForShowingNext);
        }
        break;
    case ContainerViewQueueType::oneByOne:
        break;
    }
}

// Moves the first waiting view up after a delay in seconds. With nothing waiting it clears
// m_transferring, as otherwise multiple mode would never schedule again.
void ContainerQueueHandler::scheduleTransfer(double after)
{
    if (m_tempQueue.isEmpty()) {
        m_transferring = false;
        return;
    }
    if (after > 0) {
        // Rounding up keeps a tiny delay from becoming 0: 0.0004 s gives 0.4 ms and so a 1 ms
        // timer. Huge delays are capped at INT_MAX, since converting a larger double to int is
        // undefined.
        const double ms = std::ceil(after * 1000);
        QTimer::singleShot(ms >= double(INT_MAX) ? INT_MAX : int(ms), this,
            [this] { transferFirstWaitingView(); });
    } else {
        // A delay of zero or less moves the view within the current call, without a turn of the
        // event loop.
        transferFirstWaitingView();
    }
}

bool ContainerQueueHandler::hasRoomToShow() const
{
    switch (m_queueType) {
    case ContainerViewQueueType::oneByOneWaitFinish:
        return m_mainQueue.isEmpty();
    case ContainerViewQueueType::multiple:
        return quint64(m_mainQueue.size()) < m_maximumNumberOfViewsInMultiple;
    case ContainerViewQueueType::oneByOne:
        return true;
    }
    return true;
}

void ContainerQueueHandler::transferFirstWaitingView()
{
    // A transfer scheduled earlier may find the room taken meanwhile (a view shown at once, a
    // second pending transfer, a lowered maximum); the waiting view then stays, and the next
    // removal schedules it again.
    if (m_tempQueue.isEmpty() || !hasRoomToShow()) {
        m_transferring = false;
        return;
    }
    IdentifiableContainerView view = m_tempQueue.takeFirst();
    Q_EMIT waitingCountChanged();
    // Reset before the push, because mainQueueObserver() at the end of pushView() schedules the
    // next transfer only while the flag is false. With a maximum of 3, one view shown, three
    // waiting and no delay, two move up in a row and the third keeps waiting.
    m_transferring = false;
    pushView(std::move(view), true);
}

// Looks through the shown views before the waiting ones and returns a copy, so the result stays
// usable after the view has been removed from its queue.
std::optional<std::pair<IdentifiableContainerView, ContainerQueueHandler::QueueType>>
ContainerQueueHandler::findView(QUuid id) const
{
    for (const auto &view : m_mainQueue) {
        if (view.id == id)
            return std::pair {view, QueueType::main};
    }
    for (const auto &view : m_tempQueue) {
        if (view.id == id)
            return std::pair {view, QueueType::temporary};
    }
    return std::nullopt;
}

// Takes the first view with this id out of one queue and announces it; an unknown id is ignored.
// It does not touch the view's isPresented flag, which is the caller's job.
void ContainerQueueHandler::removeView(QUuid id, QueueType queue, const Animation &animation)
{
    auto &list = queue == QueueType::main ? m_mainQueue : m_tempQueue;
    const auto it
        = std::find_if(list.cbegin(), list.cend(), [&](const auto &v) { return v.id == id; });
    if (it == list.cend())
        return;
    const int row = int(it - list.cbegin());
    const quint64 key = it->entryKey;
    // The watcher has to go before the caller writes false to the flag, or that write would call
    // dismiss() again. Waiting views have no watcher, since pushView() is what connects it.
    if (auto watch = m_bindingWatch.take(key))
        QObject::disconnect(watch);
    if (queue == QueueType::temporary) {
        m_tempQueue.removeAt(row);
        Q_EMIT waitingCountChanged();
        Q_EMIT viewRemoved(id, queue, animation.duration);
        return;
    }
    // The leaving delegate reads its exit animation before its row goes.
    m_exitAnimation.insert(key, animation);
    const QModelIndex index = this->index(row);
    Q_EMIT dataChanged(index, index, {ExitDurationRole, EasingRole});
    beginRemoveRows({}, row, row);
    m_mainQueue.removeAt(row);
    endRemoveRows();
    // No row uses the key any more, so both animations can go; keeping them would let the tables
    // grow with each view shown.
    m_enterAnimation.remove(key);
    m_exitAnimation.remove(key);
    Q_EMIT countChanged();
    Q_EMIT viewRemoved(id, queue, animation.duration);
    // The freed place may let a waiting view move up.
    mainQueueObserver();
}

void ContainerQueueHandler::dismiss(QUuid id, bool animated)
{
    const auto found = findView(id);
    if (!found)
        return;
    const auto &[view, queue] = *found;
    // A waiting view is not on screen, so there is nothing to animate.
    if (queue == QueueType::temporary)
        removeView(id, QueueType::temporary, Animation::zero());
    else
        removeView(
            id, QueueType::main, effectiveAnimation(view.configuration, m_animation, animated));
    // Written after the removal, through the copy from findView(); the flag may be null for a view
    // shown without one.
    if (view.isPresented)
        view.isPresented->setValue(false);
}

void ContainerQueueHandler::dismissAll(bool animated)
{
    // Waiting views first, so nothing moves up while the shown ones leave.
    const auto waiting = m_tempQueue;
    // Works on a copy because each removal changes the queue. The view is looked up again in case
    // a handler of the emitted signals has removed it or moved it up in the meantime.
    for (const auto &view : waiting) {
        if (const auto found = findView(view.id)) {
            removeView(view.id, found->second, Animation::zero());
            if (view.isPresented)
                view.isPresented->setValue(false);
        }
    }
    dismissShowing(animated);
}

void ContainerQueueHandler::dismissShowing(bool animated)
{
    // A copy again, as dismiss() removes rows from m_mainQueue while the loop runs.
    const auto shown = m_mainQueue;
    for (const auto &view : shown)
        dismiss(view.id, animated);
}

// Removes the view drawn on top, following the same order as StackOrderRole. With stamps 5 and 7,
// ascending order sorts 7 first and dismisses the newest view; descending order dismisses 5, the
// oldest. An empty queue is left alone.
void ContainerQueueHandler::dismissTopmostView(bool animated)
{
    auto sorted = m_mainQueue;
    const bool ascending = m_displayOrder == ContainerDisplayOrder::ascending;
    std::stable_sort(sorted.begin(), sorted.end(), [ascending](const auto &a, const auto &b) {
        const auto ka = std::pair(a.timeStamp, a.stampOrder);
        const auto kb = std::pair(b.timeStamp, b.stampOrder);
        return ascending ? kb < ka : ka < kb;
    });
    if (!sorted.isEmpty())
        dismiss(sorted.first().id, animated);
}

void ContainerQueueHandler::dismissFirstShownView()
{
    if (!m_mainQueue.isEmpty())
        dismiss(m_mainQueue.first().id, true);
}

// Raising the limit brings waiting views up: from 2 to 5 with two shown and three waiting, the
// first transfer pushes one view and each push schedules the next until five are shown. Lowering
// it removes nothing; shown views stay, and new ones wait until the count drops below the limit.
void ContainerQueueHandler::setMaximumNumberOfViewsInMultiple(quint64 maximum)
{
    const quint64 old = m_maximumNumberOfViewsInMultiple;
    m_maximumNumberOfViewsInMultiple = maximum;
    if (maximum > old)
        scheduleTransfer(m_delayForShowingNext);
}

void ContainerQueueHandler::setDisplayOrder(ContainerDisplayOrder order)
{
    if (m_displayOrder == order)
        return;
    m_displayOrder = order;
    // Every row's stack value changes sign with the order, so all rows are reported, but for this
    // one role.
    if (!m_mainQueue.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_mainQueue.size()) - 1), {StackOrderRole});
}

void ContainerQueueHandler::setConfiguration(const ContainerConfiguration &configuration)
{
    const ContainerConfiguration old = m_configuration;
    m_configuration = configuration;
    if (!m_fixed)
        m_queueType = configuration.queueType;
    // Once the queue type is fixed, the stored configuration has to keep naming the type in use,
    // whatever the caller passed.
    m_configuration.queueType = m_queueType;
    // When the type is fixed and none of these four settings differ from the last configuration,
    // the setters are skipped, so values set directly through them survive a change to other
    // fields.
    if (old.animation != configuration.animation
        || old.delayForShowingNext != configuration.delayForShowingNext
        || old.maximumNumberOfViewsInMultiple != configuration.maximumNumberOfViewsInMultiple
        || old.displayOrder != configuration.displayOrder || !m_fixed) {
        setAnimation(configuration.animation);
        setDelayForShowingNext(configuration.delayForShowingNext);
        setMaximumNumberOfViewsInMultiple(configuration.maximumNumberOfViewsInMultiple);
        setDisplayOrder(configuration.displayOrder);
    }
    // No roles are listed, which means all of them: the resolved view settings in data() depend on
    // the container's configuration.
    if (!m_mainQueue.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_mainQueue.size()) - 1));
    Q_EMIT configurationChanged();
}

void ContainerQueueHandler::setConfigurationMap(const QVariantMap &map)
{
    m_configurationMap = map;
    setConfiguration(containerConfigurationFromVariant(map));
}

HudLayout ContainerQueueHandler::layout() const
{
    return HudLayout::from(m_configuration);
}

void ContainerQueueHandler::dismissEntry(qulonglong entryKey)
{
    for (const auto &view : m_mainQueue) {
        // Returning here matters, because dismiss() changes the list being iterated.
        if (view.entryKey == entryKey)
            return dismiss(view.id, true);
    }
}

// Runs the appear actions of a shown entry and keeps its configuration, because its row is already
// gone from the model when entryDisappeared() needs it. A key that is no longer shown is ignored.
void ContainerQueueHandler::entryAppeared(qulonglong entryKey)
{
    for (const auto &view : m_mainQueue) {
        if (view.entryKey == entryKey) {
            m_onScreen.insert(entryKey, view.configuration);
            runAppearActions(view.configuration, m_configuration);
            return;
        }
    }
}

void ContainerQueueHandler::entryDisappeared(qulonglong entryKey)
{
    if (auto it = m_onScreen.find(entryKey); it != m_onScreen.end()) {
        // Copied and erased before the actions run, so a repeated call for the same key finds
        // nothing and the actions run once per appearance.
        const ContainerViewConfiguration configuration = it.value();
        m_onScreen.erase(it);
        runDisappearActions(configuration, m_configuration);
    }
}

int ContainerQueueHandler::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_mainQueue.size());
}

QVariant ContainerQueueHandler::data(const QModelIndex &index, int role) const
{
    // Stops invalid or out-of-range indexes before at() is reached; the model is flat, so an index
    // with a parent is refused too.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto &view = m_mainQueue.at(index.row());
    switch (role) {
    case EntryKeyRole:
        return qulonglong(view.entryKey);
    case ViewIdRole:
        return view.id.toString(QUuid::WithoutBraces);
    case TypeNameRole:
    case Qt::DisplayRole:
        return view.view.typeName;
    case SourceRole:
        return view.view.source;
    case ComponentRole:
        return QVariant::fromValue(view.view.component.data());
    case ViewPropertiesRole:
        return view.view.properties;
    case EnterDurationRole:
        // Durations are stored in seconds and handed out in milliseconds: 0.3 becomes 300.
        return m_enterAnimation.value(view.entryKey, Animation::zero()).duration * 1000;
    case ExitDurationRole:
        // An exit animation exists only while removeView() is at work; before that the enter
        // animation answers in its place.
        return m_exitAnimation
                   .value(view.entryKey, m_enterAnimation.value(view.entryKey, Animation::zero()))
                   .duration
            * 1000;
    case EasingRole:
        return easingType(
            m_exitAnimation.value(view.entryKey, m_enterAnimation.value(view.entryKey)).curve);
    case StackOrderRole:
        // Higher values lie on top: stamps 5 and 7 give 5 and 7 in ascending order, so the newer
        // view wins, and -5 and -7 in descending order, so the older one does.
        return m_displayOrder == ContainerDisplayOrder::ascending ? double(view.stampOrder)
                                                                  : -double(view.stampOrder);
    default:
        break;
    }
    // The roles below need the container's and the view's settings merged; the ones above return
    // earlier and skip that work.
    const ResolvedViewSettings resolved = resolveViewSettings(m_configuration, view.configuration);
    switch (role) {
    case ItemAlignmentRole:
        return int(resolved.alignment);
    case TapToDismissRole:
        return resolved.tapToDismiss;
    case BackgroundStyleRole:
        return QVariant::fromValue(HudBackground::from(resolved.backgroundStyle));
    case BackgroundTransitionRole:
        return int(hudValue(resolved.backgroundTransitionStyle));
    case ShadowRole:
        return QVariant::fromValue(HudShadow::from(resolved.shadowStyle));
    case GestureRole:
        return QVariant::fromValue(HudGesture::from(resolved.dismissGesture));
    case TransitionRole:
        return QVariant::fromValue(HudTransition::from(resolved.transition));
    case AutoDismissSecondsRole:
        // -1 tells QML that there is no automatic dismissal.
        return validAutoDismissSeconds(resolved.autoDismiss).value_or(-1.0);
    default:
        return {};
    }
}

QHash<int, QByteArray> ContainerQueueHandler::roleNames() const
{
    // Delegates read the roles by these names, so renaming one here breaks the QML that uses it.
    return {{EntryKeyRole, "entryKey"}, {ViewIdRole, "viewId"}, {TypeNameRole, "typeName"},
        {SourceRole, "source"}, {ComponentRole, "component"},
        {ViewPropertiesRole, "viewProperties"}, {EnterDurationRole, "enterDuration"},
        {ExitDurationRole, "exitDuration"}, {EasingRole, "easingType"},
        {StackOrderRole, "stackOrder"}, {ItemAlignmentRole, "itemAlignment"},
        {TapToDismissRole, "tapToDismiss"}, {BackgroundStyleRole, "backgroundStyle"},
        {BackgroundTransitionRole, "backgroundTransition"}, {ShadowRole, "shadow"},
        {GestureRole, "gesture"}, {TransitionRole, "transition"},
        {AutoDismissSecondsRole, "autoDismissSeconds"}};
}

} // namespace quillora
