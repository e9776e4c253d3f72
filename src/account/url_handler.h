#pragma once

#include "account/sign_in_session.h"
#include "server/main_user.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace quillora {

// Where a URL comes from: opened from outside the program (the desktop, the command line, a
// second instance), or navigated to by an embedded page during its sign-in session.
struct UrlSource
{
    QPointer<SignInSession> session;
    bool fromPage = false;

    static UrlSource outside() { return {}; }
    static UrlSource page(SignInSession *session) { return {session, true}; }
};

// The one entry for URLs coming back into the program. Sign-in ("login") is taken only from
// an embedded login-site page, with the live state of its session, once; sign-out only from
// such a page too. "tasks" and "emojitasks" only post their notifications. The action hosts
// answer only for "quillora"; any accepted scheme reaches the login site's own host.
class UrlHandler
{
public:
    using Handler = std::function<bool(const QUrl &)>;
    using PreHandler = std::function<bool(const QUrl &)>;

    // True when the URL was handled and must not load. The text is looked at as written:
    // QUrl lowercases scheme and host, the handler compares them exactly.
    static bool handle(const QString &urlText, const QStringList &schemes, const UrlSource &source);
    static bool handle(const QUrl &url, const QStringList &schemes, const UrlSource &source);

    // One entry per scheme (a repeated scheme gives one), each handing its URL to handle() with
    // the same list and source.
    static QHash<QString, Handler> schemeHandlers(
        const QStringList &schemes, const UrlSource &source);

    // The configured schemes at first use, followed by "https".
    static QStringList supportedSchemes();
    static void setSupportedSchemes(const QStringList &schemes);

    // Run first by handle(), in order; the first that answers false ends handling with false.
    static QList<PreHandler> preHandlers();
    static void setPreHandlers(QList<PreHandler> handlers);

    // Sign-out: user, token, cookies, then the account sheets are hidden.
    static void signOut();

    // Notification names; nothing in the program observes them.
    static constexpr auto goToTasks = "go_to_tasks";
    static constexpr auto goToEmojiTasks = "go_to_emoji_tasks";

    // The second half of an accepted sign-in: the product user, the stored user, its refresh,
    // the sheets hidden and the greeting half a second later. Nobody awaits it; a newer sign-in
    // makes it stop at its next step. Without a product user the page's session is reopened.
    static QCoro::Task<> completeLogin(QString email, std::optional<QString> inviter,
        HankoCreateUserResponse hankoUser, quint64 generation, QPointer<SignInSession> session,
        std::optional<QString> previousToken = std::nullopt);

    // Tests: back to the state of process start.
    static void resetForTesting();
};

} // namespace quillora
