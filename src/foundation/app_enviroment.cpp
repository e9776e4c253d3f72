/*
 * Holds the program's configuration in one process-wide struct guarded by one read-write lock. A
 * macro generates each getter and setter pair: a getter copies the value out under the read lock,
 * a setter replaces it under the write lock. Each call locks on its own, so reading two values in
 * a row is not one consistent snapshot while somebody is still writing.
 */
#include "foundation/app_enviroment.h"

#include "foundation/settings_store.h"

#include <QReadWriteLock>

namespace quillora {

namespace {

// Each field must carry the same name as its getter, because the macro below uses that name for
// both.
struct Values
{
    QString appName;
    QString appEnName;
    QStringList avaliableSchemes;
    QString mainAppBundleID;
    QString appleID;
    QString pushServiceAppID;
    QString appGroup;
    bool distrubuteByCustomWeb = false;
    QString appiCloudContainer;
    QString analyticsAppSecret;
    QString appUsagePolicy;
    QString appPrivacyPolicy;
    QString appHowToUse;
    QString appQRCode;
    // This and the next three defaults are in place before any setter runs, and resetForTesting()
    // brings them back.
    QString defaultsCurrentUserKey = QStringLiteral("currentMainQuilloraUser");
    QString defaultsCurrentUserToken = QStringLiteral("currentQuilloraUserToken");
    QString defaultsExtraSetting = QStringLiteral("currentExtraSetting");
    QString defaultsAppIsFirstInstalledKey = QStringLiteral("AppIsFirstInstalled");
};

QReadWriteLock &lock()
{
    // Built on first use, so it also works when called during another file's static
    // initialisation.
    static QReadWriteLock l;
    return l;
}

Values &values()
{
    static Values v;
    return v;
}

} // namespace

// Returns by value on purpose: a reference would be read after the lock is released. The lock is
// not recursive for writers, so code inside a setter must not call another accessor.
#define QUILLORA_CONFIG_VALUE(Type, getter, setter)                                                \
    Type AppEnviroment::getter()                                                                   \
    {                                                                                              \
        QReadLocker l(&lock());                                                                    \
        return values().getter;                                                                    \
    }                                                                                              \
    void AppEnviroment::setter(const Type &value)                                                  \
    {                                                                                              \
        QWriteLocker l(&lock());                                                                   \
        values().getter = value;                                                                   \
    }

// A new value needs a field in Values, a line here and a matching line in the class declaration.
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
QUILLORA_CONFIG_VALUE(QString, defaultsAppIsFirstInstalledKey, setDefaultsAppIsFirstInstalledKey)
#undef QUILLORA_CONFIG_VALUE

void AppEnviroment::resetForTesting()
{
    QWriteLocker l(&lock());
    // Assigns a fresh struct, so new fields are reset without a change here.
    values() = Values {};
}

SettingsStore &appGroupDefaults()
{
    return SettingsStore::appGroup();
}

} // namespace quillora
