/*
 * Presents the program's environment values as methods of one shared object, which create() also
 * passes on for use in QML. The app's names, links, flags and build mode are asked of
 * AppEnviroment on each call, and the last three values come from environment_defaults. The
 * getters keep no copies of their own, so a changed source value shows at the next call.
 */
#include "foundation/view_environment.h"

#include "foundation/app_enviroment.h"
#include "foundation/global_keys.h"
#include "foundation/qml_singleton.h"

namespace quillora {

ViewEnvironment &ViewEnvironment::shared()
{
    static ViewEnvironment *environment = new ViewEnvironment;
    return *environment;
}

ViewEnvironment *ViewEnvironment::create(QQmlEngine *, QJSEngine *)
{
    return sharedForQml(shared());
}

QString ViewEnvironment::appName() const
{
    return AppEnviroment::appName();
}
QString ViewEnvironment::appEnName() const
{
    return AppEnviroment::appEnName();
}
QStringList ViewEnvironment::avaliableSchemes() const
{
    return AppEnviroment::avaliableSchemes();
}
QString ViewEnvironment::appUsagePolicy() const
{
    return AppEnviroment::appUsagePolicy();
}
QString ViewEnvironment::appPrivacyPolicy() const
{
    return AppEnviroment::appPrivacyPolicy();
}
QString ViewEnvironment::appHowToUse() const
{
    return AppEnviroment::appHowToUse();
}
QString ViewEnvironment::appQRCode() const
{
    return AppEnviroment::appQRCode();
}
bool ViewEnvironment::distrubuteByCustomWeb() const
{
    return AppEnviroment::distrubuteByCustomWeb();
}
bool ViewEnvironment::isToB() const
{
    return AppEnviroment::isToB();
}

ViewEnvironment::BuildMode ViewEnvironment::buildMode() const
{
    // Written without a default label, so a compiler can warn when AppEnviroment gains a mode that
    // is not mapped here. The release case leaves the switch for the final return, which also
    // covers a value outside the listed ones.
    switch (AppEnviroment::buildMode()) {
    case AppEnviroment::BuildeMode::debug:
        return BuildMode::Debug;
    case AppEnviroment::BuildeMode::adhoc:
        return BuildMode::Adhoc;
    case AppEnviroment::BuildeMode::release:
        break;
    }
    return BuildMode::Release;
}

bool ViewEnvironment::liveChatMode() const
{
    return environment_defaults::liveChatMode;
}
int ViewEnvironment::galleryAppsCount() const
{
    return environment_defaults::galleryAppsCount;
}
QColor ViewEnvironment::themeColor() const
{
    return environment_defaults::themeColor();
}

} // namespace quillora
