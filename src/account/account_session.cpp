/*
 * Keeps a copy of the signed-in user for QML and turns requests from the views into sheets,
 * banners and sign-in sessions. The constructor loads the user and listens on the notification
 * bus; bus messages and reload() both end in takeUser(), which replaces the copy and emits the
 * signals the properties depend on. The getters read only that copy and answer an empty value or 0
 * when there is no user. Pages open through presentPage(), which hands a new sheet model to
 * VelitraGlobalKeys.
 */
#include "account/account_session.h"

#include "account/logging.h"
#include "account/sign_in_session.h"
#include "account/url_handler.h"
#include "foundation/account_localized.h"
#include "foundation/app_enviroment.h"
#include "foundation/notification_bus.h"
#include "foundation/qml_singleton.h"
#include "hud/container_manager.h"
#include "hud/sheet_model.h"
#include "ui/paste_board.h"

#include <QCoroTask>

namespace quillora {

namespace {

// "AccountPanel" becomes "qrc:/qt/qml/Quillora/Account/qml/AccountPanel.qml", so a name must match
// a file in that resource folder.
QUrl sheetFile(const QString &name)
{
    return QUrl(
        QStringLiteral("qrc:/qt/qml/Quillora/Account/qml/") + name + QStringLiteral(".qml"));
}

} // namespace

AccountSession &AccountSession::shared()
{
    // Allocated once and not deleted, so no static destructor runs for it while the program shuts
    // down.
    static AccountSession *session = new AccountSession;
    return *session;
}

AccountSession *AccountSession::create(QQmlEngine *, QJSEngine *)
{
    return sharedForQml(shared());
}

AccountSession::AccountSession()
{
    m_user = MainUser::current();
    connect(&NotificationBus::shared(), &NotificationBus::posted, this,
        [this](const QString &name, const QVariant &object) {
            if (name != QLatin1String(MainUser::refreshedNotification))
                return;
            // A refresh message whose object is no MainUser means that nobody is signed in, so the
            // copy is cleared.
            takeUser(object.canConvert<MainUser>() ? std::optional(object.value<MainUser>())
                                                   : std::nullopt);
        });
}

void AccountSession::takeUser(std::optional<MainUser> user)
{
    // Compared before the move, which leaves user unspecified. userChanged goes out on each call,
    // the revision only on a real difference: the same user again leaves revision 3 as it is,
    // another user makes it 4.
    const bool changed = user != m_user;
    m_user = std::move(user);
    Q_EMIT userChanged();
    if (changed) {
        ++m_revision;
        Q_EMIT userRevisionChanged();
    }
}

void AccountSession::reload()
{
    takeUser(MainUser::current());
    Q_EMIT addressesChanged();
}

QVariant AccountSession::userName() const
{
    // An invalid QVariant reaches QML as undefined, which is how the views tell a missing name
    // from an empty one.
    if (!m_user || !m_user->quilloraUser.UserName)
        return {};
    return *m_user->quilloraUser.UserName;
}

QUrl AccountSession::avatarAddress(const std::optional<QString> &text)
{
    if (!text)
        return {};
    const QUrl url(*text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    // Relative text, other schemes such as file or data, and addresses without a host all give the
    // empty address. QUrl holds the scheme in lower case, so HTTPS passes as well.
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        || url.host().isEmpty())
        return {};
    return url;
}

QUrl AccountSession::avatarUrl() const
{
    return m_user ? avatarAddress(m_user->quilloraUser.Avatar) : QUrl();
}

qint64 AccountSession::invitations() const
{
    // No user and a user without this number both read as 0.
    return m_user ? m_user->quilloraUser.Invitations.value_or(0) : 0;
}

qint64 AccountSession::tokens() const
{
    return m_user ? m_user->quilloraUser.Tokens.value_or(0) : 0;
}

QVariant AccountSession::inviteCode() const
{
    if (!m_user || !m_user->quilloraUser.code)
        return {};
    return *m_user->quilloraUser.code;
}

QVariant AccountSession::verified() const
{
    if (!m_user || !m_user->hankoUser.verified)
        return {};
    return *m_user->hankoUser.verified;
}

QVariantList AccountSession::profileCards() const
{
    const auto card
        = [](const QString &name, const QVariant &text, const QString &icon, bool confetti) {
              return QVariantMap {{QStringLiteral("name"), name}, {QStringLiteral("text"), text},
                  {QStringLiteral("icon"), icon}, {QStringLiteral("confetti"), confetti}};
          };
    return {
        card(QStringLiteral("邀请链接"), inviteCode(), {}, true),
        card(QStringLiteral("邀请人数"), QString::number(invitations()), {}, false),
        card(QStringLiteral("退出登录"), {}, QStringLiteral("qrc:/quillora/account/door-open.svg"),
            false),
    };
}

QString AccountSession::loginPageAddress() const
{
    return AccountConfig::loginURL;
}

QString AccountSession::profilePageAddress() const
{
    return AccountConfig::profileURL;
}

void AccountSession::presentPage(const QString &file, bool presented, const QVariantMap &properties)
{
    auto *content = new ShowSheetModelContent(sheetFile(file), properties);
    VelitraGlobalKeys::shared().setShowSheetModel(new ShowSheetModel(presented, content));
}

bool AccountSession::refuseWithoutLoginSite(bool presented)
{
    // Refuses only when all three hold: the sheet is to open, nobody is signed in and the login
    // address is empty. Hiding a sheet always gets through, so one that is open can still be
    // closed.
    if (!presented || signedIn() || !loginPageAddress().isEmpty())
        return false;
    // A sheet for an empty address would stay white.
    showBanner(tr("此版本没有登录网站"));
    return true;
}

void AccountSession::presentLoginPage(bool presented)
{
    if (refuseWithoutLoginSite(presented))
        return;
    presentPage(QStringLiteral("AccountWebSheet"), presented,
        {{QStringLiteral("url"), loginPageAddress()}});
}

void AccountSession::presentProfilePage(bool presented)
{
    presentPage(QStringLiteral("AccountWebSheet"), presented,
        {{QStringLiteral("url"), profilePageAddress()}});
}

void AccountSession::presentAccountPanel(bool presented, const QUrl &logo)
{
    if (refuseWithoutLoginSite(presented))
        return;
    presentPage(QStringLiteral("AccountPanel"), presented, {{QStringLiteral("logo"), logo}});
}

void AccountSession::closeSheet()
{
    VelitraGlobalKeys::shared().closeSheet();
}

void AccountSession::quitProgram()
{
    qCInfo(lcAccount) << "left the sign-in sheet, the program ends";
    Q_EMIT quitRequested();
}

SignInSession *AccountSession::startSession(bool mainWindowSheet)
{
    const QStringList schemes
        = mainWindowSheet ? UrlHandler::supportedSchemes() : AppEnviroment::avaliableSchemes();
    // The session is a child of this object, but it normally goes earlier, through the handler
    // below. Callers must not keep the pointer once the session is no longer live.
    SignInSession *session = SignInSession::start(schemes, this);
    // Spent sessions are not kept around.
    connect(session, &SignInSession::liveChanged, session, [session] {
        // Deletion is deferred because this runs inside a signal of the session itself.
        if (!session->isLive())
            session->deleteLater();
    });
    return session;
}

void AccountSession::refresh()
{
    // The object is passed as a parameter, not captured: parameters are copied into the coroutine
    // frame, while captures live in the lambda object, which is gone once this statement ends. The
    // signal follows the wait without looking at how the refresh went.
    [](AccountSession *self) -> QCoro::Task<> {
        co_await MainUser::refresh();
        Q_EMIT self->refreshFinished();
    }(this);
}

QString AccountSession::copyShareLink()
{
    // A missing user and a missing code end the same way, and the clipboard keeps what it had.
    if (!m_user || !m_user->quilloraUser.code) {
        showBanner(accountLocalized(QStringLiteral("暂无邀请码")));
        return {};
    }
    // The code goes in as it is: the site reads it back unchanged.
    const QString link
        = AccountConfig::loginURL + QStringLiteral("/?code=") + *m_user->quilloraUser.code;
    PasteBoard::copyToPasteboard(link);
    return link;
}

void AccountSession::showBanner(const QString &title, bool loading)
{
    ContainerManager::showHUDMessage(title, std::nullopt, std::nullopt, loading, 2.5);
    Q_EMIT bannerShown(title, loading);
}

QString AccountSession::text(const QString &key) const
{
    return accountLocalized(key);
}

} // namespace quillora
