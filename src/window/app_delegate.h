#pragma once

#include <QObject>
#include <QString>
#include <QWindow>

class QGuiApplication;

namespace quillora {

// The application's launch and activation: the hot keys are on from launch and whenever this
// application becomes active, off while it is not; scene changes are logged. Notification
// permission, push registration and cloud notifications have no counterpart on this desktop.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    explicit AppDelegate(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    // Once, after the application object exists.
    void applicationDidFinishLaunching(QGuiApplication &app);
    // Follows the application's state: active turns the hot keys on, anything else off.
    void applicationStateChanged(Qt::ApplicationState state);

    // The log line of a new scene phase; empty when the change has none.
    [[nodiscard]] static QString scenePhaseLine(Qt::ApplicationState state);
    [[nodiscard]] static QString scenePhaseLine(QWindow::Visibility visibility);
};

} // namespace quillora
