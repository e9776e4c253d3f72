/*
 * Takes a URL apart by its written text, runs it past the pre-handlers and a series of checks, and
 * then carries out the action its host names. A sign-in goes through two stages: a synchronous one
 * that checks the callback, spends the page's session and stores the token, and a coroutine
 * started from the event loop that fetches the product user and saves it. The two are tied by a
 * generation counter, which the coroutine compares after each wait so that an overtaken sign-in
 * stops. The pre-handlers, the scheme list and the counter are process-wide statics shared by the
 * calls here. A false result means the URL was not consumed, whether it was foreign, malformed or
 * refused.
 */
#include "account/url_handler.h"

#include "account/account_session.h"
#include "account/logging.h"
#include "account/sign_in_session.h"
#include "foundation/app_enviroment.h"
#include "foundation/notification_bus.h"
#include "server/main_user.h"
#include "server/network_api_interactor.h"
#include "server/user_token.h"

#include "json/record.h"
#include <QCoroTask>
#include <QTimer>
#include <QVariantList>

namespace quillora {

namespace {

// The parts of a URL as its text writes them; QUrl would lowercase scheme and host.
struct WrittenUrl
{
    QString scheme;
    std::optional<QString> host;
    std::optional<QString> query; // the text after "?" up to "#", when there is a "?"
};

// Accepts an ASCII letter followed by ASCII letters, digits, "+", "-" or ".". The limit of 0x7f is
// tested besides isLetter() because QChar also counts letters of other alphabets.
bool isSchemeText(QStringView text)
{
    if (text.isEmpty() || !text.front().isLetter() || text.front().unicode() > 0x7f)
        return false;
    for (QChar c : text) {
        if (c.unicode() > 0x7f || !(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.'))
            return false;
    }
    return true;
}

WrittenUrl splitWritten(const QString &text)
{
    WrittenUrl parts;
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0 || !isSchemeText(QStringView(text).left(colon)))
        return parts;
    parts.scheme = text.left(colon);
    QString rest = text.mid(colon + 1);
    // The fragment goes before the query is looked for, so a "?" behind the "#" never starts a
    // query.
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0)
        rest.truncate(hash);
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        parts.query = rest.mid(question + 1);
        rest.truncate(question);
    }
    if (rest.startsWith(QLatin1String("//"))) {
        QString authority = rest.mid(2);
        const qsizetype slash = authority.indexOf(u'/');
        if (slash >= 0)
            authority.truncate(slash);
        // User information ends at the last "@"; what stays is host and port, so "name@login:80"
        // ends up as "login".
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at >= 0)
            authority = authority.mid(at + 1);
        // A bracketed IPv6 address has colons of its own, so it is cut at its closing bracket and
        // the port search below is left to other hosts.
        if (authority.startsWith(u'[')) {
            const qsizetype close = authority.indexOf(u']');
            authority = close >= 0 ? authority.left(close + 1) : authority;
        } else {
            const qsizetype port = authority.lastIndexOf(u':');
            if (port >= 0)
                authority.truncate(port);
        }
        if (!authority.isEmpty())
            parts.host = QUrl::fromPercentEncoding(authority.toUtf8());
    }
    return parts;
}

// Query items in order; an item without "=" has no value, one with "=" and nothing after it
// has the empty text.
struct QueryItem
{
    QString name;
    std::optional<QString> value;
};

// Splits first and decodes afterwards, so an escaped "%26" or "%3D" stays inside its value. For
// "a=1&&b&c=" the result is a with "1", b without a value and c with the empty text; the empty
// piece is dropped. Just the first "=" separates, so "t=x=y" keeps "x=y", and a "+" is not turned
// into a space.
QList<QueryItem> queryItems(const QString &query)
{
    QList<QueryItem> items;
    for (const QString &piece : query.split(u'&')) {
        if (piece.isEmpty())
            continue;
        const qsizetype equals = piece.indexOf(u'=');
        QueryItem item;
        item.name
            = QUrl::fromPercentEncoding(piece.left(equals < 0 ? piece.size() : equals).toUtf8());
        if (equals >= 0)
            item.value = QUrl::fromPercentEncoding(piece.mid(equals + 1).toUtf8());
        items.append(item);
    }
    return items;
}

// The value of the first item of that name; nothing when there is none or it has no value.
std::optional<QString> firstValue(const QList<QueryItem> &items, const QString &name)
{
    for (const QueryItem &item : items) {
        if (item.name == name)
            return item.value;
    }
    return std::nullopt;
}

// The static is created at first use and handed out by reference, so the setter, the getter and
// the reset work on one list.
QList<UrlHandler::PreHandler> &preHandlerList()
{
    static QList<UrlHandler::PreHandler> handlers;
    return handlers;
}

// An unset optional means the schemes have not been worked out yet; an empty list that was set on
// purpose counts as set and is kept.
std::optional<QStringList> &supportedSchemeList()
{
    static std::optional<QStringList> schemes;
    return schemes;
}

// Each accepted sign-in counts one up; a sign-in still waiting for the product server gives way
// to a newer one.
quint64 &signInGeneration()
{
    static quint64 generation = 0;
    return generation;
}

const QString kAppScheme = QStringLiteral("quillora");

// Returns false so that a check can log its reason and leave in one statement.
bool refuse(const char *why)
{
    qCInfo(lcAccount) << "sign-in callback refused:" << why;
    return false;
}

// The checks that change nothing come first and take() comes last, so a callback refused for its
// content leaves the session unspent and the page can send a better one. A missing user or token
// is answered with a plain false, without a log line.
bool handleLogin(const QList<QueryItem> &items, bool hasQuery, const UrlSource &source)
{
    if (!hasQuery)
        return false;
    const std::optional<QString> user = firstValue(items, QStringLiteral("user"));
    if (!user)
        return false;
    // "token" without "=" counts as missing here, while "token=" passes and is refused further
    // down as empty.
    const std::optional<QString> token = firstValue(items, QStringLiteral("token"));
    if (!token)
        return false;
    if (!source.fromPage)
        return refuse("not from the login page");
    // The QPointer in the source has turned null if the session was destroyed, and that is treated
    // like a closed page.
    SignInSession *session = source.session;
    const std::optional<QString> state = firstValue(items, QStringLiteral("state"));
    if (!session || !session->isLive())
        return refuse("its page is closed");
    if (!state || *state != session->state())
        return refuse("the state is not the page's");
    if (session->isUsed())
        return refuse("the state was used");

    qCDebug(lcAccount).noquote() << QStringLiteral("外链user:") + *user;
    const auto decoded = json::SuperJSONDecoder().decode<HankoCreateUserResponse>(user->toUtf8());
    if (!decoded)
        return refuse("the user does not decode");
    const HankoCreateUserResponse hankoUser = *decoded;
    if (!hankoUser.resolvedUserID())
        return refuse("the user has no id");
    const std::optional<QString> email = hankoUser.resolvedEmail();
    if (!email)
        return refuse("the user has no e-mail");
    if (token->isEmpty())
        return refuse("the token is empty");
    // From here on the session is spent. Its answer is still checked, since take() has the final
    // say on whether this state may sign in.
    if (!session->take(*state))
        return refuse("the state was used");

    AccountSession::shared().showBanner(QStringLiteral("🚀 欢迎回来"));
    // The token and its cookie authorise the product server's /createUser; a user still stored
    // gets the token it was signed in with back should this sign-in fail.
    const std::optional<QString> previousToken = UserToken::value();
    // This overwrites the stored token, which is why the previous one was read just before.
    UserToken::setValue(*token);
    MainUser::setHankoCookie();
    // The raised number is copied into the continuation; the first sign-in carries 1, the next 2,
    // and a continuation whose number is no longer the current one gives way.
    const quint64 generation = ++signInGeneration();
    // The answer goes back at once; the rest runs on by itself.
    QTimer::singleShot(0, &AccountSession::shared(),
        [email = *email, inviter = firstValue(items, QStringLiteral("inviter")), hankoUser,
            generation, session = QPointer<SignInSession>(session), previousToken] {
            // The task object is dropped at once, but a QCoro coroutine runs on without it. Its
            // parameters are taken by value, so they live in the coroutine's frame and outlast
            // this lambda and its captures.
            QCoro::Task<> task = UrlHandler::completeLogin(
                email, inviter, hankoUser, generation, session, previousToken);
            Q_UNUSED(task)
        });
    return true;
}

} // namespace

bool UrlHandler::handle(const QUrl &url, const QStringList &schemes, const UrlSource &source)
{
    return handle(url.toString(QUrl::FullyEncoded), schemes, source);
}

bool UrlHandler::handle(const QString &urlText, const QStringList &schemes, const UrlSource &source)
{
    const QUrl url(urlText);
    // These run ahead of the scheme check and therefore also see URLs of foreign schemes. The loop
    // walks a copy of the list, so a pre-handler may replace the list while it runs; empty
    // functions are skipped.
    for (const PreHandler &pre : preHandlers()) {
        if (pre && !pre(url))
            return false;
    }
    const WrittenUrl written = splitWritten(urlText);
    if (written.scheme.isEmpty() || !schemes.contains(written.scheme))
        return false;
    // The QUrl above was parsed tolerantly and may have been repaired; strict parsing rejects text
    // that needed such repair.
    if (!QUrl(urlText, QUrl::StrictMode).isValid()) {
        qCDebug(lcAccount) << "Invalid URL";
        return false;
    }
    if (!written.host) {
        qCDebug(lcAccount) << "Unknown URL, we can't handle this one!";
        return false;
    }
    // Never the query: it carries the sign-in token.
    qCDebug(lcAccount).noquote() << QStringLiteral("外链url:")
            + url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);

    const QString &host = *written.host;
    const QList<QueryItem> items = written.query ? queryItems(*written.query) : QList<QueryItem>();
    // Kept apart from the items because "login" and "login?" both give an empty list, yet only the
    // second has a query.
    const bool hasQuery = written.query.has_value();
    if (written.scheme == kAppScheme) {
        if (host == QLatin1String("login"))
            return handleLogin(items, hasQuery, source);
        if (host == QLatin1String("logout")) {
            // Whether the session is used does not matter here: after a sign-in, a page that is
            // still live may sign out.
            if (!source.fromPage || !source.session || !source.session->isLive())
                return refuse("sign-out not from an open account page");
            signOut();
            return true;
        }
        if (host == QLatin1String("tasks")) {
            // Without an id nothing is posted, but the URL still counts as handled, so the page
            // does not try to load it.
            if (const auto id = firstValue(items, QStringLiteral("id")))
                NotificationBus::shared().post(QString::fromLatin1(goToTasks), *id);
            return true;
        }
        if (host == QLatin1String("emojitasks")) {
            // Stays an invalid QVariant when there is no "?", and becomes an empty list for a bare
            // "?". For "a=1&b" the list holds one map with name and value and one with just the
            // name, so a receiver can tell a missing value from an empty one.
            QVariant object;
            if (hasQuery) {
                QVariantList list;
                for (const QueryItem &item : items) {
                    QVariantMap entry {{QStringLiteral("name"), item.name}};
                    if (item.value)
                        entry.insert(QStringLiteral("value"), *item.value);
                    list.append(entry);
                }
                object = list;
            }
            NotificationBus::shared().post(QString::fromLatin1(goToEmojiTasks), object);
            return true;
        }
    }
    // The login site's own pages must go on loading, so this branch answers false even after
    // showing the banner.
    if (!AccountConfig::loginHost.isEmpty() && host == AccountConfig::loginHost) {
        if (firstValue(items, QStringLiteral("code")))
            AccountSession::shared().showBanner(QStringLiteral("🚀 欢迎回来"));
        return false;
    }
    return false;
}

// Each handler owns copies of the list and the source, so the map may outlive the arguments. The
// source holds its session weakly: once that is gone, a login through the handler is refused.
QHash<QString, UrlHandler::Handler> UrlHandler::schemeHandlers(
    const QStringList &schemes, const UrlSource &source)
{
    QHash<QString, Handler> map;
    for (const QString &scheme : schemes)
        map.insert(
            scheme, [schemes, source](const QUrl &url) { return handle(url, schemes, source); });
    return map;
}

// The list is worked out once and then kept, so later calls return the same schemes until they are
// set or reset.
QStringList UrlHandler::supportedSchemes()
{
    auto &schemes = supportedSchemeList();
    if (!schemes)
        schemes = AppEnviroment::avaliableSchemes() << QStringLiteral("https");
    return *schemes;
}

// Replaces the whole list; "https" is not added here, so a caller that wants it must include it.
void UrlHandler::setSupportedSchemes(const QStringList &schemes)
{
    supportedSchemeList() = schemes;
}

QList<UrlHandler::PreHandler> UrlHandler::preHandlers()
{
    return preHandlerList();
}

void UrlHandler::setPreHandlers(QList<PreHandler> handlers)
{
    preHandlerList() = std::move(handlers);
}

void UrlHandler::signOut()
{
    MainUser::signOut();
    AccountSession::shared().presentLoginPage(false);
    AccountSession::shared().presentProfilePage(false);
}

// Clearing the optional, rather than storing an empty list, makes the next supportedSchemes() read
// the configuration again.
void UrlHandler::resetForTesting()
{
    preHandlerList().clear();
    supportedSchemeList().reset();
}

QCoro::Task<> UrlHandler::completeLogin(QString email, std::optional<QString> inviter,
    HankoCreateUserResponse hankoUser, quint64 generation, QPointer<SignInSession> session,
    std::optional<QString> previousToken)
{
    const auto answer = co_await NetworkAPIInteractor::shared().createUser(email, inviter);
    // Checked before anything is written: if sign-in 1 is waiting when sign-in 2 is accepted, the
    // stored token already belongs to 2, and 1 must neither restore the old token nor save its
    // user.
    if (generation != signInGeneration()) {
        qCInfo(lcAccount) << "an earlier sign-in gave way to a newer one";
        co_return;
    }
    if (!answer || !answer->data) {
        // No product user: the new token must not stay behind as if signed in. A user stored
        // before keeps its own token (and its cookie); a stored user without one goes too, so
        // the window never shows someone signed in who has no token.
        if (MainUser::current() && previousToken && !previousToken->isEmpty()) {
            UserToken::setValue(previousToken);
            MainUser::setHankoCookie();
        } else if (MainUser::current()) {
            MainUser::signOut();
        } else {
            MainUser::dropSignInToken();
        }
        // handleLogin() spent the session, so it has to be reopened for another try; the pointer
        // is null if the page's session was destroyed meanwhile.
        if (session)
            session->reopen();
        co_return;
    }
    MainUser::saveCurrent(MainUser(*answer->data, hankoUser));
    co_await MainUser::refresh();
    // The refresh is a second wait, so the number is compared again; the sheets are then left to
    // the newer sign-in.
    if (generation != signInGeneration())
        co_return;
    AccountSession::shared().presentLoginPage(false);
    AccountSession::shared().presentProfilePage(false);
    // Data alone decides that the user is signed in; this flag just picks the greeting. It is
    // copied because the answer ends with the coroutine, before the timer fires.
    const bool success = answer->success;
    QTimer::singleShot(500, &AccountSession::shared(), [success] {
        AccountSession::shared().showBanner(
            success ? QStringLiteral("👋 Hi~\u00A0o(*￣▽￣*)ブ") : QStringLiteral("😊 登录成功"));
    });
}

} // namespace quillora
