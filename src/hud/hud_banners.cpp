// Linked into every program that links the HUD (an object of the library's interface): the
// banners of the modules below it show in its HUD container.
#include "foundation/banners.h"
#include "hud/container_manager.h"

namespace {

void showBannersInHud()
{
    quillora::Banners::setPresenter(
        [](const QString &title, double seconds) {
            quillora::ContainerManager::showHUDMessage(
                title, std::nullopt, std::nullopt, false, seconds);
        },
        [] { quillora::ContainerManager::dismissHUDContainers(); });
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(showBannersInHud)
