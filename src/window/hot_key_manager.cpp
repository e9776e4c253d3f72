#include "window/hot_key_manager.h"

#include "foundation/global_keys.h"
#include "foundation/notification_bus.h"
#include "foundation/qml_singleton.h"
#include "window/notification_names.h"

namespace quillora {

void postAppNotification(QLatin1StringView name)
{
    NotificationBus::shared().post(QString(name));
}

HotKeyManager &HotKeyManager::shared()
{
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
