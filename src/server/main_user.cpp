#include "server/main_user.h"

#include "foundation/deployment.h"
#include "foundation/notification_bus.h"
#include "foundation/settings_store.h"
#include "server/logging.h"
#include "server/network_api_interactor.h"
#include "server/network_cookies.h"
#include "server/server_notices.h"
#include "server/strict_json.h"
#include "server/user_token.h"

#include "json/record_decoders.h"
#include <QCoreApplication>
#include <QJsonDocument>
#include <QMutex>
#include <QTimer>

namespace quillora {

QString AccountConfig::loginHost;
QString AccountConfig::loginURL;
QString AccountConfig::profileURL;

void AccountConfig::configure(const QString &host, const QString &login, const QString &profile)
{
    loginHost = host;
    loginURL = login;
    profileURL = profile;
}

void AccountConfig::configureFromDeployment()
{
    const Deployment &d = Deployment::current();
    loginHost = d.loginHost;
    loginURL = !d.loginUrl.isEmpty()
        ? d.loginUrl
        : (loginHost.isEmpty() ? QString() : QStringLiteral("https://") + loginHost);
    profileURL = !d.profileUrl.isEmpty()
        ? d.profileUrl
        : (loginURL.isEmpty() ? QString() : loginURL + QStringLiteral("/profile"));
}

std::optional<HankoCreateUserResponse> HankoCreateUserResponse::fromJsonStrict(
    const QJsonValue &value)
{
    StrictReader reader(value);
    HankoCreateUserResponse record;
    record.userID = reader.optionalText("user_id");
    record.emailID = reader.optionalText("email_id");
    record.email = reader.optionalText("email");
    record.id = reader.optionalText("id");
    record.createdAt = reader.optionalText("created_at");
    record.updatedAt = reader.optionalText("updated_at");
    record.verified = reader.optionalBoolean("verified");
    if (const auto credentials = reader.optionalObject("webauthn_credentials")) {
        StrictReader nested(*credentials, reader.pathOf("webauthn_credentials"));
        record.webauthnCredentials = WebauthnCredentials {nested.text("id")};
        reader.adopt(nested);
    }
    if (!reader.ok())
        return std::nullopt;
    return record;
}

std::optional<QString> MainUser::userID() const
{
    if (quilloraUser.UserID)
        return quilloraUser.UserID;
    return hankoUser.userID;
}

namespace {

QMutex hookMutex;
SettingsStore *userStore = nullptr;
std::function<void(const QNetworkCookie &)> webSetCookie;
std::function<void()> webClearCookies;

// Records are kept as compact JSON text, as the settings suite keeps every record.
QJsonValue parseStoredText(const QJsonValue &stored)
{
    if (stored.isObject())
        return stored;
    if (!stored.isString())
        return QJsonValue::Undefined;
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8());
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue::Undefined;
}

QString storedText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

void MainUser::setStore(SettingsStore *store)
{
    QMutexLocker lock(&hookMutex);
    userStore = store;
}

SettingsStore &MainUser::store()
{
    QMutexLocker lock(&hookMutex);
    return userStore ? *userStore : SettingsStore::appGroup();
}

std::optional<MainUser> MainUser::current()
{
    return fromStored(parseStoredText(store().value(QString::fromLatin1(storageKey))));
}

void MainUser::saveCurrent(const std::optional<MainUser> &user)
{
    if (user)
        store().setValue(QString::fromLatin1(storageKey), storedText(user->toStored()));
    else
        store().remove(QString::fromLatin1(storageKey));
    NotificationBus::shared().post(
        QString::fromLatin1(refreshedNotification), user ? QVariant::fromValue(*user) : QVariant());
    if (!user || !user->hasUserID()) {
        QTimer::singleShot(500, [] {
            ServerNotices::showMessage(QCoreApplication::translate("MainUser", "😊 退出成功"), 2.5);
        });
    }
}

void MainUser::merge(const std::optional<QuilloraUser> &user)
{
    if (!user || !user->UserID || user->UserID->isEmpty())
        return;
    auto signedIn = current();
    if (!signedIn) {
        qCDebug(lcServer) << "user record ignored: nobody is signed in";
        return;
    }
    const auto id = signedIn->userID();
    if (!id || id->isEmpty() || *id != *user->UserID) {
        qCDebug(lcServer) << "user record ignored: it is not the signed-in user's";
        return;
    }
    signedIn->quilloraUser = *user;
    saveCurrent(signedIn);
}

namespace {

void clearWebCookies()
{
    std::function<void()> clearWeb;
    {
        QMutexLocker lock(&hookMutex);
        clearWeb = webClearCookies;
    }
    if (clearWeb)
        clearWeb();
}

} // namespace

void MainUser::signOut()
{
    // The pages' data goes before the user: dropping the user opens the login page, whose load
    // a later clear would cut.
    UserToken::setValue(std::nullopt);
    NetworkCookies::shared().clearCookies();
    clearWebCookies();
    saveCurrent(std::nullopt);
}

void MainUser::dropSignInToken()
{
    UserToken::setValue(std::nullopt);
    clearWebCookies();
}

std::optional<QNetworkCookie> MainUser::makeHankoCookie()
{
    const auto token = UserToken::value();
    if (!token || AccountConfig::loginHost.isEmpty())
        return std::nullopt;
    QNetworkCookie cookie(hankoCookieName, token->toUtf8());
    cookie.setDomain(AccountConfig::loginHost);
    cookie.setPath(QStringLiteral("/"));
    cookie.setExpirationDate(QDateTime::currentDateTime().addMonths(1));
    cookie.setSecure(true);
    return cookie;
}

void MainUser::setHankoCookie()
{
    const auto cookie = makeHankoCookie();
    if (!cookie)
        return;
    std::function<void(const QNetworkCookie &)> sink;
    {
        QMutexLocker lock(&hookMutex);
        sink = webSetCookie;
    }
    if (sink)
        sink(*cookie);
}

void MainUser::setWebCookieHooks(
    std::function<void(const QNetworkCookie &)> setCookie, std::function<void()> clearCookies)
{
    QMutexLocker lock(&hookMutex);
    webSetCookie = std::move(setCookie);
    webClearCookies = std::move(clearCookies);
}

QCoro::Task<void> MainUser::refresh()
{
    setHankoCookie();
    const auto user = current();
    if (!user || !user->hasUserID())
        co_return;
    if (const auto fresh = co_await NetworkAPIInteractor::shared().getUserInfo())
        merge(fresh);
    if (const auto setting = co_await NetworkAPIInteractor::shared().extraSettings())
        setExtraSetting(*setting);
}

QuilloraExtraSetting MainUser::extraSetting()
{
    const auto stored = QuilloraExtraSetting::fromStored(
        parseStoredText(store().value(QString::fromLatin1(extraSettingStorageKey))));
    return stored.value_or(QuilloraExtraSetting());
}

void MainUser::setExtraSetting(const QuilloraExtraSetting &setting)
{
    store().setValue(QString::fromLatin1(extraSettingStorageKey), storedText(setting.toStored()));
}

} // namespace quillora

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_RECORD(quillora::MainUser)
QUILLORA_JSON_RECORD(quillora::HankoCreateUserResponse)
