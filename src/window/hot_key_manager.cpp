/*
 * Carries out the hot keys' actions and keeps the flag that says whether they are on. One shared
 * instance serves both C++ and QML. It also filters the application's events, so that a focused
 * read-only text does not swallow the window's shortcuts.
 */
#include "window/hot_key_manager.h"

#include "foundation/global_keys.h"
#include "foundation/notification_bus.h"
#include "foundation/qml_singleton.h"
#include "window/notification_names.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace quillora {

void postAppNotification(QLatin1StringView name)
{
    NotificationBus::shared().post(QString(name));
}

HotKeyManager::HotKeyManager(QObject *parent)
    : QObject(parent)
{
    // Without an application object no filter is installed, so the first shared() call must come
    // after its construction.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool HotKeyManager::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride || !watched->inherits("QQuickTextEdit")
        || !watched->property("readOnly").toBool())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Copy and select-all go on to the text, which handles them itself.
    if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll))
        return false;
    // Not accepted, so the shortcuts are tried; not delivered, so the text cannot claim it.
    event->ignore();
    return true;
}

HotKeyManager &HotKeyManager::shared()
{
    // Held by pointer and not deleted, so no destructor runs during static teardown at exit.
    static HotKeyManager *manager = new HotKeyManager;
    return *manager;
}

HotKeyManager *HotKeyManager::create(QQmlEngine *, QJSEngine *)
{
    return sharedForQml(shared());
}

void HotKeyManager::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged();
}

void HotKeyManager::openSettings()
{
    GlobalKeys::shared().setShowSettings(true);
}

void HotKeyManager::newChat()
{
    postAppNotification(notifications::newChat);
}

} // namespace quillora
