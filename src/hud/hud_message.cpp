/*
 * Builds banners and hands them to the container manager. showHUDMessage fills a Message and notes
 * the current target, then deliverHUDMessage shows it at once on the application's thread or
 * queues itself there from another thread. On delivery the target is resolved again, a missing
 * text colour is filled in, and the message is split into a view for QML and its own per-view
 * configuration. dismissHUDContainers goes the other way and clears the containers that banners
 * may be in.
 */
#include "hud/hud_message.h"

#include "hud/container_manager.h"
#include "hud/hud_target.h"
#include "hud/logging.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QThread>

namespace quillora {

HUDContainerConfiguration::HUDContainerConfiguration()
    : ContainerConfiguration(ContainerViewDisplayType::vertical, ContainerViewQueueType::multiple)
{
    maximumNumberOfViewsInMultiple = 4;
    delayForShowingNext = 0.5;
    spacing = 3;
    alignment = Qt::AlignCenter;
    transition = ContainerTransition::scaled().combined(ContainerTransition::fade());
    dismissGesture = ContainerViewDismissGesture::of(ContainerViewDismissGesture::Kind::swipeUp);
    shadowStyle = ContainerViewShadowStyle::disable();
}

// Repeats the constructor's values by hand in the form QML receives, so a change to one must be
// made in the other as well.
QVariantMap HUDContainerConfiguration::toVariant()
{
    return {{QStringLiteral("displayType"), QStringLiteral("vertical")},
        {QStringLiteral("queueType"), QStringLiteral("multiple")},
        {QStringLiteral("maximumNumberOfViewsInMultiple"), 4},
        {QStringLiteral("delayForShowingNext"), 0.5}, {QStringLiteral("spacing"), 3},
        {QStringLiteral("alignment"), int(Qt::AlignCenter)},
        {QStringLiteral("transition"),
            QVariantMap {{QStringLiteral("scale"), true}, {QStringLiteral("opacity"), true}}},
        {QStringLiteral("dismissGesture"), QStringLiteral("swipeUp")},
        {QStringLiteral("shadowStyle"), QStringLiteral("disable")}};
}

QVariantMap HudTarget::hudConfiguration()
{
    return HUDContainerConfiguration::toVariant();
}

QUrl messageViewSource()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Hud/qml/HudMessage.qml"));
}

// The label colour of the moment it is first needed, as the HUD has always done.
static QColor hudLabelColor()
{
    // The initialiser runs once, so a palette change after the first banner does not alter the
    // colour. Callers reach it only on the application's thread, or when there is no application.
    static const QColor color = [] {
        // The cast gives null without an application or with a plain QCoreApplication, neither of
        // which offers a palette; black is used then.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return QGuiApplication::palette().color(QPalette::WindowText);
        return QColor(Qt::black);
    }();
    return color;
}

ContainerView Message::containerView() const
{
    ContainerView view;
    view.typeName = QStringLiteral("Message");
    view.source = messageViewSource();
    // Missing optionals are flattened to empty values here, so hasSubTitle is what lets QML tell
    // an absent subtitle from an empty one.
    view.properties = {{QStringLiteral("title"), title},
        {QStringLiteral("subTitle"), subTitle.value_or(QString())},
        {QStringLiteral("hasSubTitle"), subTitle.has_value()},
        {QStringLiteral("icon"), icon.value_or(QUrl())}, {QStringLiteral("loading"), loading},
        {QStringLiteral("messageHeight"), height}, {QStringLiteral("textColor"), textColor}};
    // The key is left out when there is no tint, so the view is not handed an invalid colour.
    if (iconTint)
        view.properties.insert(QStringLiteral("iconTint"), *iconTint);
    return view;
}

ContainerViewConfiguration Message::configuration() const
{
    ContainerViewConfiguration c;
    c.dismissGesture = ContainerViewDismissGesture::of(ContainerViewDismissGesture::Kind::tap);
    c.transition = ContainerTransition::move(Qt::TopEdge).combined(ContainerTransition::fade());
    // Loading wins over the delay: with loading true, the default 2.5 seconds is ignored and the
    // banner stays until something removes it.
    c.autoDismiss
        = loading ? ContainerViewAutoDismiss::disable() : ContainerViewAutoDismiss::seconds(delay);
    return c;
}

QString Message::description() const
{
    // One arg call with all seven strings replaces the markers in a single pass, so a title that
    // itself contains "%2" is printed as it is.
    return QStringLiteral(
        "Message(height: %1, background: %2, title: \"%3\", subTitle: %4, icon: %5, loading: %6, "
        "delay: %7)")
        .arg(QString::number(height), background, title,
            subTitle ? QLatin1Char('"') + *subTitle + QLatin1Char('"') : QStringLiteral("nil"),
            icon ? icon->toString() : QStringLiteral("nil"),
            loading ? QStringLiteral("true") : QStringLiteral("false"), QString::number(delay));
}

static void deliverHUDMessage(
    const QString &containerName, const Message &message, ContainerManager &manager)
{
    auto *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        // A target that went away while the banner was on its way (a sheet closed) hands it to
        // the container below.
        const QString target = HudTarget::shared().deliveryTarget(containerName, manager);
        Message shown = message;
        if (!shown.textColor.isValid())
            shown.textColor = hudLabelColor();
        manager.showInContainer(
            shown.containerView(), std::nullopt, target, shown.configuration(), nullptr, true);
        return;
    }
    // The application is the context object, so the queued call runs in its thread and takes the
    // direct branch above. Name and message are copied because the caller's may be gone by then;
    // the manager is held by reference and must outlive the queue, which is why the shared one is
    // passed.
    QMetaObject::invokeMethod(
        app,
        [containerName, message, &manager] { deliverHUDMessage(containerName, message, manager); },
        Qt::QueuedConnection);
}

void ContainerManager::showHUDMessage(const QString &title, const std::optional<QString> &subTitle,
    const std::optional<QUrl> &icon, bool loading, double delay)
{
    Message message;
    message.title = title;
    message.subTitle = subTitle;
    // The palette belongs to the GUI thread; a banner from elsewhere gets its colour there.
    if (auto *app = QCoreApplication::instance(); !app || QThread::currentThread() == app->thread())
        message.textColor = hudLabelColor();
    message.icon = icon;
    message.loading = loading;
    message.delay = delay;
    // Read at the time of the call, so a queued banner is still addressed to the container that
    // was on top when it was requested.
    const QString target = hudContainerName();
    deliverHUDMessage(target, message, shared());
    qCDebug(lcHud).noquote() << QStringLiteral("HUD:") + message.description();
}

void ContainerManager::dismissHUDContainers(const std::optional<QString> &extraContainer)
{
    QStringList names {appContainerName(), QStringLiteral("AppContainerSheetID")};
    if (extraContainer)
        names.append(*extraContainer);
    const QString target = hudContainerName();
    // Avoids naming a container twice: while the target is "AppContainer" the list stays as it is,
    // whereas a sheet's own container is added.
    if (!names.contains(target, Qt::CaseSensitive))
        names.append(target);
    shared().dismissAllInContainers(names, false, true);
}

} // namespace quillora
