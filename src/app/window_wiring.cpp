#include "app/window_wiring.h"

#include "window/window_registry.h"

namespace quillora {

void wireWindow()
{
    WindowRegistry &registry = WindowRegistry::shared();
    registry.registerSheet(WindowRegistry::Sheet::Agent,
                           QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Agent/qml/AutoGPTView.qml")));
}

} // namespace quillora
