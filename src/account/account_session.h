#pragma once

#include "account/sign_in_session.h"
#include "server/main_user.h"

#include <QObject>
#include <QQmlEngine>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <optional>

namespace quillora {

// The account as the views see it: the stored signed-in user, its refresh, the sheets of the
// login page, the profile page and the account panel, and the account banners. GUI thread.
class AccountSession : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool signedIn READ signedIn NOTIFY userChanged)
    // The server user's name, or undefined.
    Q_PROPERTY(QVariant userName READ userName NOTIFY userChanged)
    // A valid web address of the server user's picture, or the empty placeholder address.
    Q_PROPERTY(QUrl avatarUrl READ avatarUrl NOTIFY userChanged)
    // Numbers to QML as doubles, exact to 2^53: this Qt's QML linter knows no 64-bit integer.
    Q_PROPERTY(double invitations READ invitations NOTIFY userChanged)
    Q_PROPERTY(double tokens READ tokens NOTIFY userChanged)
    // The invite code, or undefined.
    Q_PROPERTY(QVariant inviteCode READ inviteCode NOTIFY userChanged)
    // The authentication record's verified flag, or undefined.
    Q_PROPERTY(QVariant verified READ verified NOTIFY userChanged)
    // Counts up whenever the stored user changes by the user's equality; the profile grid is
    // rebuilt from scratch on every change.
    Q_PROPERTY(int userRevision READ userRevision NOTIFY userRevisionChanged)
    // The profile panel's built-in cards: name, text (or undefined), icon (or ""), confetti.
    Q_PROPERTY(QVariantList profileCards READ profileCards NOTIFY userChanged)
    Q_PROPERTY(QString loginPageAddress READ loginPageAddress NOTIFY addressesChanged)
    Q_PROPERTY(QString profilePageAddress READ profilePageAddress NOTIFY addressesChanged)

public:
    static AccountSession &shared();
    static AccountSession *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] bool signedIn() const { return m_user.has_value(); }
    [[nodiscard]] QVariant userName() const;
    [[nodiscard]] QUrl avatarUrl() const;
    [[nodiscard]] qint64 invitations() const;
    [[nodiscard]] qint64 tokens() const;
    [[nodiscard]] QVariant inviteCode() const;
    [[nodiscard]] QVariant verified() const;
    [[nodiscard]] int userRevision() const { return m_revision; }
    [[nodiscard]] QVariantList profileCards() const;
    [[nodiscard]] QString loginPageAddress() const;
    [[nodiscard]] QString profilePageAddress() const;

    // A picture address as the avatar takes it: http(s) with a host, else the placeholder.
    [[nodiscard]] static QUrl avatarAddress(const std::optional<QString> &text);
    static constexpr auto appContainerSheetTwo = "AppContainerSheetTwo";

    // The shared sheet with the login page, the profile page or the account panel; false
    // hides it (and, as every presenter does, replaces its content).
    Q_INVOKABLE void presentLoginPage(bool presented);
    Q_INVOKABLE void presentProfilePage(bool presented);
    Q_INVOKABLE void presentAccountPanel(bool presented, const QUrl &logo = {});
    Q_INVOKABLE void closeSheet();
    // "退出" on the window's own sign-in sheet: that sheet closes only for a stored user, so
    // leaving it ends the program (the program answers quitRequested).
    Q_INVOKABLE void quitProgram();

    // A page of the login site begins showing: a new session, the older one ends. The main
    // window's own login sheet hands back the supported schemes, every other page the
    // configured ones.
    Q_INVOKABLE quillora::SignInSession *startSession(bool mainWindowSheet = false);

    // Renews the cookie, the server user and the extra settings; refreshFinished() follows.
    Q_INVOKABLE void refresh();
    // The invite link on the clipboard ("拷贝成功"), or "暂无邀请码" without a code. Answers the
    // link, or "".
    Q_INVOKABLE QString copyShareLink();

    // A 2.5 s account banner in the container that receives banners now.
    Q_INVOKABLE void showBanner(const QString &title, bool loading = false);
    // The account text of a key (the key itself while no translation has it).
    Q_INVOKABLE QString text(const QString &key) const;

    // Reads the stored user and the addresses again (a test that changed them behind the bus).
    Q_INVOKABLE void reload();

Q_SIGNALS:
    void userChanged();
    void userRevisionChanged();
    void addressesChanged();
    void refreshFinished();
    void bannerShown(const QString &title, bool loading);
    void quitRequested();

private:
    AccountSession();
    void takeUser(std::optional<MainUser> user);
    // Without a login site there is nothing to sign in on: a banner says so, no sheet opens.
    bool refuseWithoutLoginSite(bool presented);
    void presentPage(const QString &file, bool presented, const QVariantMap &properties);

    std::optional<MainUser> m_user;
    int m_revision = 0;
};

} // namespace quillora
