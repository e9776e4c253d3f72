#pragma once

#include <QString>
#include <QStringList>

namespace quillora {

class SettingsStore;

// The program's static configuration. Every value starts empty and is filled once by
// AppInit::configure() on the GUI thread before any window or request exists; afterwards it is
// only read (from any thread). The four key names hold their fixed texts from the start.
class AppEnviroment
{
public:
    enum class BuildeMode : quint8 { debug, adhoc, release };

#define QUILLORA_CONFIG_VALUE(Type, getter, setter)                                                \
    static Type getter();                                                                          \
    static void setter(const Type &value);

    QUILLORA_CONFIG_VALUE(QString, appName, setAppName)
    QUILLORA_CONFIG_VALUE(QString, appEnName, setAppEnName)
    QUILLORA_CONFIG_VALUE(QStringList, avaliableSchemes, setAvaliableSchemes)
    QUILLORA_CONFIG_VALUE(QString, mainAppBundleID, setMainAppBundleID)
    QUILLORA_CONFIG_VALUE(QString, appleID, setAppleID)
    QUILLORA_CONFIG_VALUE(QString, pushServiceAppID, setPushServiceAppID)
    QUILLORA_CONFIG_VALUE(QString, appGroup, setAppGroup)
    QUILLORA_CONFIG_VALUE(bool, distrubuteByCustomWeb, setDistrubuteByCustomWeb)
    QUILLORA_CONFIG_VALUE(QString, appiCloudContainer, setAppiCloudContainer)
    QUILLORA_CONFIG_VALUE(QString, analyticsAppSecret, setAnalyticsAppSecret)
    QUILLORA_CONFIG_VALUE(QString, appUsagePolicy, setAppUsagePolicy)
    QUILLORA_CONFIG_VALUE(QString, appPrivacyPolicy, setAppPrivacyPolicy)
    QUILLORA_CONFIG_VALUE(QString, appHowToUse, setAppHowToUse)
    QUILLORA_CONFIG_VALUE(QString, appQRCode, setAppQRCode)
    QUILLORA_CONFIG_VALUE(QString, defaultsCurrentUserKey, setDefaultsCurrentUserKey)
    QUILLORA_CONFIG_VALUE(QString, defaultsCurrentUserToken, setDefaultsCurrentUserToken)
    QUILLORA_CONFIG_VALUE(QString, defaultsExtraSetting, setDefaultsExtraSetting)
    QUILLORA_CONFIG_VALUE(
        QString, defaultsAppIsFirstInstalledKey, setDefaultsAppIsFirstInstalledKey)
#undef QUILLORA_CONFIG_VALUE

    static bool isToB()
    {
        return false;
    }
    static BuildeMode buildMode()
    {
        return BuildeMode::release;
    }

    // Back to the values of process start (tests only).
    static void resetForTesting();
};

// The app group's settings suite, where every typed key of the program lives.
SettingsStore &appGroupDefaults();

} // namespace quillora
