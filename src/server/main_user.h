#pragma once

#include "server/server_records.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QNetworkCookie>
#include <QString>
#include <functional>
#include <optional>

namespace quillora {

class SettingsStore;

// The login site's addresses, set once at start-up.
struct AccountConfig
{
    static QString loginHost;
    static QString loginURL;
    static QString profileURL;

    // What the start-up configuration hands over (its setAccountAddresses hook).
    static void configure(const QString &host, const QString &login, const QString &profile);
    // From the deployment settings: loginURL is "https://" + host, profileURL loginURL +
    // "/profile", unless the deployment names them.
    static void configureFromDeployment();
};

// The authentication service's record of the user.
struct HankoCreateUserResponse
{
    // The user's passkey credential: one object, its "id" required.
    struct WebauthnCredentials
    {
        QString id;

        static constexpr auto fields = std::tuple {serverField("id", &WebauthnCredentials::id)};

        friend bool operator==(const WebauthnCredentials &, const WebauthnCredentials &) = default;
    };

    std::optional<QString> userID;
    std::optional<QString> emailID;
    std::optional<QString> email;
    std::optional<QString> id;
    std::optional<QString> createdAt; // as the service writes it
    std::optional<QString> updatedAt;
    std::optional<bool> verified;
    std::optional<WebauthnCredentials> webauthnCredentials;

    [[nodiscard]] std::optional<QString> resolvedEmail() const { return email ? email : emailID; }
    [[nodiscard]] std::optional<QString> resolvedUserID() const { return userID ? userID : id; }

    static constexpr auto fields = std::tuple {
        serverField("user_id", &HankoCreateUserResponse::userID),
        serverField("email_id", &HankoCreateUserResponse::emailID),
        serverField("email", &HankoCreateUserResponse::email),
        serverField("id", &HankoCreateUserResponse::id),
        serverField("created_at", &HankoCreateUserResponse::createdAt),
        serverField("updated_at", &HankoCreateUserResponse::updatedAt),
        serverField("verified", &HankoCreateUserResponse::verified),
        serverField("webauthn_credentials", &HankoCreateUserResponse::webauthnCredentials),
    };

    [[nodiscard]] QJsonObject toStored() const { return json::toStored(*this); }
    static std::optional<HankoCreateUserResponse> fromStored(const QJsonValue &value)
    {
        return decodeStored<HankoCreateUserResponse>(value);
    }
    // The standard decode, as the authentication service's answers are read: a present value of
    // the wrong kind (or a credential without a text "id") fails the whole record; null is absent.
    static std::optional<HankoCreateUserResponse> fromJsonStrict(const QJsonValue &value);

    friend bool operator==(const HankoCreateUserResponse &a, const HankoCreateUserResponse &b)
    {
        return a.resolvedEmail() == b.resolvedEmail() && a.resolvedUserID() == b.resolvedUserID();
    }
};

// The signed-in user: the product server's record and the authentication record. Stored under
// "currentMainQuilloraUser" in the app-group settings; the token is not part of it (it lives in
// the secret store, see UserToken).
struct MainUser
{
    QuilloraUser quilloraUser;
    HankoCreateUserResponse hankoUser;
    bool hasAlreadyMoveToEXTRA_V3_conflict = false;

    static constexpr auto storageKey = "currentMainQuilloraUser";
    static constexpr auto extraSettingStorageKey = "currentExtraSetting";
    static constexpr auto refreshedNotification = "MainUserDidRefreshedNotification";

    MainUser() = default;
    MainUser(QuilloraUser quilloraUser, HankoCreateUserResponse hankoUser)
        : quilloraUser(std::move(quilloraUser))
        , hankoUser(std::move(hankoUser))
    {
    }

    // The server's UserID when present (an empty one counts), else the authentication user id.
    [[nodiscard]] std::optional<QString> userID() const;
    [[nodiscard]] bool hasUserID() const { return userID().has_value(); }

    static constexpr auto fields = std::tuple {
        serverField("quilloraUser", &MainUser::quilloraUser),
        serverField("hankoUser", &MainUser::hankoUser),
        serverField(
            "hasAlreadyMoveToEXTRA_V3_conflict", &MainUser::hasAlreadyMoveToEXTRA_V3_conflict),
    };

    // All three keys are written and all are required when read.
    [[nodiscard]] QJsonObject toStored() const { return json::toStored(*this); }
    static std::optional<MainUser> fromStored(const QJsonValue &value)
    {
        return decodeStoredWhole<MainUser>(value);
    }

    friend bool operator==(const MainUser &a, const MainUser &b)
    {
        return a.quilloraUser == b.quilloraUser;
    }

    // The settings suite the user and the extra settings live in (the app-group suite unless a
    // test sets another).
    static void setStore(SettingsStore *store);
    static SettingsStore &store();

    // The stored user, or nothing when none is stored or it does not decode.
    static std::optional<MainUser> current();
    // Stores the user (or none), posts "MainUserDidRefreshedNotification" with it (a MainUser in
    // the QVariant, or an invalid QVariant after sign-out), and shows
    // "😊 退出成功" half a second later when there is no signed-in user any more.
    static void saveCurrent(const std::optional<MainUser> &user);
    // Takes a fresh server record of the signed-in user. Only a record whose UserID matches
    // the signed-in user's is taken; it never signs anyone in.
    static void merge(const std::optional<QuilloraUser> &user);
    // Signs out: the stored user, the token and every cookie (the request layer's, and the
    // embedded web view's through the cookie hooks) are deleted.
    static void signOut();
    // A sign-in that got no product user: its token and the web view's cookies go, the stored
    // user (if any) stays.
    static void dropSignInToken();

    static constexpr auto hankoCookieName = "hanko";
    // The "hanko" cookie for the login site (token as value, one month), or nothing without a
    // token or a login host.
    static std::optional<QNetworkCookie> makeHankoCookie();
    // Hands makeHankoCookie() to the web view's cookie store (installed by the window).
    static void setHankoCookie();
    static void setWebCookieHooks(
        std::function<void(const QNetworkCookie &)> setCookie, std::function<void()> clearCookies);

    // Renews the cookie, the server user and the extra settings.
    static QCoro::Task<void> refresh();

    static QuilloraExtraSetting extraSetting();
    static void setExtraSetting(const QuilloraExtraSetting &setting);
};

} // namespace quillora

Q_DECLARE_METATYPE(quillora::MainUser)
