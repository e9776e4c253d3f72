/*
 * Turns the hot keys on at launch and then follows the application's state, registering them on a
 * change to active and unregistering them on a change to another state. It also supplies the log
 * lines for scene phases, from either an application state or a window's visibility.
 */
#include "window/app_delegate.h"

#include "window/hot_key_manager.h"
#include "window/logging.h"

#include <QGuiApplication>

namespace quillora {

void AppDelegate::applicationDidFinishLaunching(QGuiApplication &app)
{
    qCDebug(lcWindow) << "[Window] no notification permission or push registration on this desktop";
    qCDebug(lcWindow).noquote() << "[Window]洛禾";
    // Registered here without waiting for a state change. A later change to active registers again
    // with no unregister between, so registerKeys can run twice in a row.
    HotKeyManager::shared().registerKeys();
    connect(&app, &QGuiApplication::applicationStateChanged, this,
        &AppDelegate::applicationStateChanged);
}

void AppDelegate::applicationStateChanged(Qt::ApplicationState state)
{
    if (const QString line = scenePhaseLine(state); !line.isEmpty())
        qCDebug(lcWindow).noquote() << line;
    if (state == Qt::ApplicationActive) {
        qCDebug(lcWindow).noquote() << "[Window]洛禾";
        HotKeyManager::shared().registerKeys();
    } else {
        qCDebug(lcWindow).noquote() << "[Window]其他";
        HotKeyManager::shared().unregisterKeys();
    }
}

QString AppDelegate::scenePhaseLine(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return QStringLiteral("newPhase: app active");
    case Qt::ApplicationInactive:
        return QStringLiteral("newPhase: Inactive");
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        return QStringLiteral("newPhase: Background");
    }
    return {};
}

QString AppDelegate::scenePhaseLine(QWindow::Visibility visibility)
{
    switch (visibility) {
    case QWindow::Hidden:
    case QWindow::Minimized:
        return QStringLiteral("newPhase: Background");
    case QWindow::Windowed:
    case QWindow::Maximized:
    case QWindow::FullScreen:
        return QStringLiteral("newPhase: app active");
    // This value names no actual window state, so the line stays empty.
    case QWindow::AutomaticVisibility:
        break;
    }
    return {};
}

} // namespace quillora
