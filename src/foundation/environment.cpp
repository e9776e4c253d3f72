/*
 * Gives the QML side one object through which to read the app's identity, policy links, build mode
 * and view defaults. It stores none of these here: the getters forward to AppEnviroment or to the
 * constants in environment_defaults. C++ reaches the object through shared(), the QML engine
 * through create(), and both lead to the same instance.
 */
#include "foundation/environment.h"

#include "foundation/app_enviroment.h"
#include "foundation/global_keys.h"
#include "foundation/qml_singleton.h"

namespace quillora {

Environment &Environment::shared()
{
    static Environment *environment = new Environment;
    return *environment;
}

Environment *Environment::create(QQmlEngine *, QJSEngine *)
{
    return sharedForQml(shared());
}

QString Environment::appName() const { return AppEnviroment::appName(); }
QString Environment::appEnName() const { return AppEnviroment::appEnName(); }
QStringList Environment::avaliableSchemes() const { return AppEnviroment::avaliableSchemes(); }
QString Environment::appUsagePolicy() const { return AppEnviroment::appUsagePolicy(); }
QString Environment::appPrivacyPolicy() const { return AppEnviroment::appPrivacyPolicy(); }
QString Environment::appHowToUse() const { return AppEnviroment::appHowToUse(); }
QString Environment::appQRCode() const { return AppEnviroment::appQRCode(); }
bool Environment::distrubuteByCustomWeb() const { return AppEnviroment::distrubuteByCustomWeb(); }
bool Environment::isToB() const { return AppEnviroment::isToB(); }

Environment::BuildMode Environment::buildMode() const
{
    // Without a default label, a compiler can point out an enumerator added later. Release leaves
    // the switch and shares the final return, which also catches a value outside the enum.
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

// These three return the fixed defaults, not a value some view has since provided.
bool Environment::liveChatMode() const { return environment_defaults::liveChatMode; }
int Environment::galleryAppsCount() const { return environment_defaults::galleryAppsCount; }
QColor Environment::themeColor() const { return environment_defaults::themeColor(); }

} // namespace quillora
