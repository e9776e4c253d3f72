#include "app/window_wiring.h"

#include "window/app_delegate.h"
#include "window/window_registry.h"

#include <QGuiApplication>

namespace quillora {

void wireWindow()
{
    WindowRegistry &registry = WindowRegistry::shared();
    registry.registerSheet(WindowRegistry::Sheet::Agent,
        QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Agent/qml/AutoGPTView.qml")));
    registry.registerSheet(WindowRegistry::Sheet::UserBanner,
        QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Account/qml/UserBanner.qml")));

    // The hot keys follow the application's activation from now on.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        static AppDelegate *delegate = nullptr;
        if (!delegate) {
            delegate = new AppDelegate(app);
            delegate->applicationDidFinishLaunching(*app);
        }
    }
}

} // namespace quillora
