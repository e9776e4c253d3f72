#include "account/account_session.h"
#include "account/sign_in_session.h"
#include "account/url_handler.h"
#include "foundation/app_enviroment.h"
#include "foundation/notification_bus.h"
#include "foundation/settings_store.h"
#include "hud/sheet_model.h"
#include "server/main_user.h"
#include "server/network_api_interactor.h"
#include "server/server_notices.h"
#include "server/user_token.h"
#include "support/fake_product_server.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;
using test::FakeAnswer;
using test::FakeProductServer;

namespace {

// Shown once the product server's user has been taken over, so the tests wait for it as the end of
// a sign-in. It holds a no-break space, which has to match exactly.
const QString kHi = QStringLiteral("👋 Hi~\u00A0o(*￣▽￣*)ブ");
// Shown as soon as a login callback is accepted, before any answer from the server.
const QString kWelcome = QStringLiteral("🚀 欢迎回来");

// The "user" item as the login site writes it: JSON, percent-encoded.
QString userItem(const char *json)
{
    // toPercentEncoding() escapes braces, quotes, ampersands and equals signs, so the JSON cannot
    // break out of its query item.
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(json)));
}

QString aliceItem()
{
    return userItem(R"({"user_id":"h1","email":"alice@example.org","verified":true})");
}

QJsonObject serverUser(const QString &id, const QString &name)
{
    return QJsonObject {{"UserID", id}, {"UserName", name}, {"code", "INV1"}};
}

// The product server as it answers a sign-in: a product user for each e-mail.
FakeAnswer signingUpServer(const test::RecordedCall &call)
{
    if (call.path == QLatin1String("/api/createUser")) {
        const QString email = call.json().value(QStringLiteral("email")).toString();
        return FakeAnswer::envelope(serverUser(QStringLiteral("u-") + email, email));
    }
    return FakeAnswer::envelope();
}

} // namespace

class TstUrlHandler : public QObject
{
    Q_OBJECT

    FakeProductServer m_server;
    // Declared before the settings store, so it is destroyed after it, and the directory outlasts
    // the store that uses a file in it.
    QTemporaryDir m_dir;
    // This member keeps the ownership; MainUser gets only a bare pointer, so the store has to stay
    // alive while MainUser is in use.
    std::unique_ptr<SettingsStore> m_settings;
    // Titles from two sources, ServerNotices and AccountSession, in the order in which they
    // arrived.
    QStringList m_banners;
    QList<QPair<QString, QVariant>> m_posted;
    int m_webClears = 0;
    // Tells whether a user was still stored at the latest clearing. init() leaves it as it is, so
    // it means something only after m_webClears has shown a clearing in the same run.
    bool m_userAtWebClear = false;
    QList<QNetworkCookie> m_webCookies;

    // Gives the e-mails in request order, with repeats, so its size is also the number of sign-up
    // attempts that reached the server.
    QStringList createUserEmails() const
    {
        QStringList emails;
        for (const auto &call : m_server.requests()) {
            if (call.path == QLatin1String("/api/createUser"))
                emails << call.json().value(QStringLiteral("email")).toString();
        }
        return emails;
    }

    // Lets whatever a handled URL scheduled run; nothing of it is timed.
    void settle()
    {
        // Spends about 200 ms (20 times 10) in the event loop. It is for effects that must not
        // happen, where a QTRY macro would pass at once and see nothing of what comes later.
        for (int i = 0; i < 20; ++i)
            QTest::qWait(10);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_server.start());
        // Has to come before the first use of UrlHandler::supportedSchemes(): as the
        // supportedSchemes() slot shows, a later change is not picked up by that list.
        AppEnviroment::setAvaliableSchemes({QStringLiteral("quillora"), QStringLiteral("https")});
        AccountConfig::configure(QStringLiteral("login.example.org"),
            QStringLiteral("https://login.example.org"),
            QStringLiteral("https://login.example.org/profile"));
        // Sends the product calls to the fake server under /api, which is why the recorded path is
        // "/api/createUser".
        NetworkAPIInteractor::setBaseURL(m_server.baseUrl(QStringLiteral("/api")).toString());
        ServerNotices::setPresenter(
            [this](const QString &title, double) { m_banners << title; }, [] {});
        // With this object as the context, the connections to the singletons end when the test
        // object is destroyed, so their lambdas cannot run on a dead one.
        connect(&AccountSession::shared(), &AccountSession::bannerShown, this,
            [this](const QString &title, bool) { m_banners << title; });
        connect(&NotificationBus::shared(), &NotificationBus::posted, this,
            [this](const QString &name, const QVariant &object) {
                m_posted.append({name, object});
            });
        // Stands in for the web pages' cookie store: the first function records each cookie to be
        // set, the second each clearing and whether the user was still there.
        MainUser::setWebCookieHooks(
            [this](const QNetworkCookie &cookie) { m_webCookies << cookie; },
            [this] {
                ++m_webClears;
                m_userAtWebClear = MainUser::current().has_value();
            });
    }

    void init()
    {
        // The counter makes a new file name for each slot and each row (settings-1.json,
        // settings-2.json and so on), so a user stored by one run cannot be loaded by the next.
        static int run = 0;
        m_settings = std::make_unique<SettingsStore>(
            m_dir.filePath(QStringLiteral("settings-%1.json").arg(++run)));
        MainUser::setStore(m_settings.get());
        // Comes after setStore(), so that the session reloads with the new store in place and not
        // the previous one.
        AccountSession::shared().reload();
        UserToken::setValue(std::nullopt);
        UrlHandler::resetForTesting();
        m_server.clear();
        // The default for each run. Tests that need a failing server replace it, and the next
        // init() brings it back.
        m_server.setHandler(signingUpServer);
        m_banners.clear();
        m_posted.clear();
        m_webClears = 0;
        m_webCookies.clear();
    }

    // Each row: the URL as written (STATE stands for the page session's state), where it comes
    // from, the answer, and whether a sign-in followed (token, banner, product user, stored user).
    void callbacks_data()
    {
        // The session does not exist yet while rows are built, so its state is written as STATE
        // and filled in by callbacks(). An empty signedInEmail means that no sign-in may follow.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("signedInEmail");

        const QString alice = aliceItem();
        const QString login
            = QStringLiteral("quillora://login?user=") + alice + QStringLiteral("&token=tok1");
        QTest::newRow("login from the live login page") << login + "&state=STATE"
                                                        << "live" << true << "alice@example.org";
        QTest::newRow("items in another order")
            << QStringLiteral("quillora://login?state=STATE&token=tok1&inviter=INV&user=") + alice
            << "live" << true << "alice@example.org";
        // Without an e-mail the e-mail id takes its place, so the server sees "e-2" and the stored
        // user becomes "u-e-2".
        QTest::newRow("id and e-mail id only: the e-mail id is sent")
            << QStringLiteral("quillora://login?user=")
                + userItem(R"({"id":"h2","email_id":"e-2"})") + "&token=t&state=STATE"
            << "live" << true << "e-2";
        // With a repeated name only the first value is compared with the session, so the trailing
        // "other" does no harm.
        QTest::newRow("first item of a name counts") << login + "&state=STATE&state=other"
                                                     << "live" << true << "alice@example.org";

        // The URL is the one that succeeds from the live page. The right state is not enough when
        // the source is not a page.
        QTest::newRow("from outside") << login + "&state=STATE"
                                      << "outside" << false << "";
        QTest::newRow("no state") << login << "live" << false << "";
        // Has 32 digits like a real state, so it is refused for its value and not for its length.
        QTest::newRow("another state") << login + "&state=0123456789abcdef0123456789abcdef"
                                       << "live" << false << "";
        QTest::newRow("state of a session a newer one superseded") << login + "&state=STATE"
                                                                   << "superseded" << false << "";
        QTest::newRow("state already used") << login + "&state=STATE"
                                            << "used" << false << "";
        QTest::newRow("sheet closed") << login + "&state=STATE"
                                      << "ended" << false << "";
        QTest::newRow("page without a session") << login + "&state=STATE"
                                                << "nosession" << false << "";

        QTest::newRow("no user item") << "quillora://login?token=tok1&state=STATE"
                                      << "live" << false << "";
        // The item is there but has no equals sign, and counts the same as a missing one.
        QTest::newRow("user item without a value") << "quillora://login?user&token=tok1&state=STATE"
                                                   << "live" << false << "";
        QTest::newRow("no token item")
            << QStringLiteral("quillora://login?user=") + alice + "&state=STATE"
            << "live" << false << "";
        QTest::newRow("empty token is refused")
            << QStringLiteral("quillora://login?user=") + alice + "&token=&state=STATE"
            << "live" << false << "";
        QTest::newRow("user is not JSON")
            << QStringLiteral("quillora://login?user=not%20json&token=t&state=STATE") << "live"
            << false << "";
        // %7B%7D decodes to {}, which is valid JSON but names no user.
        QTest::newRow("user is the empty object")
            << QStringLiteral("quillora://login?user=%7B%7D&token=t&state=STATE") << "live" << false
            << "";
        QTest::newRow("user without e-mail") << QStringLiteral("quillora://login?user=")
                + userItem(R"({"user_id":"h1"})") + "&token=t&state=STATE"
                                             << "live" << false << "";
        QTest::newRow("no query") << "quillora://login"
                                  << "live" << false << "";

        // https is among the supported schemes, but the login action belongs to the app's own
        // scheme alone.
        QTest::newRow("https host login is no callback")
            << QStringLiteral("https://login?user=") + alice + "&token=tok1&state=STATE"
            << "live" << false << "";
        // QUrl lower-cases the scheme and the host when it parses, so this row and the next can
        // hold only if the text is examined as it was written.
        QTest::newRow("host in capitals is another host")
            << QStringLiteral("quillora://Login?user=") + alice + "&token=tok1&state=STATE"
            << "live" << false << "";
        QTest::newRow("scheme in capitals is not accepted")
            << QStringLiteral("Quillora://login?user=") + alice + "&token=tok1&state=STATE"
            << "live" << false << "";
        QTest::newRow("scheme not accepted")
            << QStringLiteral("other://login?user=") + alice + "&token=tok1&state=STATE"
            << "live" << false << "";
        // Without the two slashes "login" is the path of the URL and the host is empty.
        QTest::newRow("no host") << "quillora:login?user=x&token=t"
                                 << "live" << false << "";
        QTest::newRow("unknown host") << "quillora://elsewhere?user=x"
                                      << "live" << false << "";
    }

    void callbacks()
    {
        QFETCH(QString, url);
        QFETCH(QString, source);
        QFETCH(bool, answer);
        QFETCH(QString, signedInEmail);

        SignInSession *session = AccountSession::shared().startSession();
        // Turns null should the session object be deleted, so the check at the end of the test
        // also shows that it is still alive after a sign-in.
        QPointer<SignInSession> guard(session);
        UrlSource from = UrlSource::page(session);
        if (source == QLatin1String("outside"))
            from = UrlSource::outside();
        else if (source == QLatin1String("nosession"))
            from = UrlSource::page(nullptr);
        // Done before the session is superseded, ended or used, so the URL carries a state that
        // was right once. The match is case-sensitive and leaves the item name "state" alone.
        url.replace(QLatin1String("STATE"), session->state());
        if (source == QLatin1String("superseded"))
            AccountSession::shared().startSession();
        else if (source == QLatin1String("ended"))
            session->end();
        else if (source == QLatin1String("used"))
            QVERIFY(session->take(session->state()));

        QCOMPARE(UrlHandler::handle(url, UrlHandler::supportedSchemes(), from), answer);
        // A refused callback must leave no trace: no request, no token, no user, no welcome and no
        // cookie. settle() comes first so that delayed work would be noticed.
        if (signedInEmail.isEmpty()) {
            settle();
            QCOMPARE(m_server.count(), 0);
            QCOMPARE(UserToken::value(), std::nullopt);
            QVERIFY(!MainUser::current());
            QVERIFY(!m_banners.contains(kWelcome));
            QVERIFY(m_webCookies.isEmpty());
            return;
        }
        // Stored before the answer came back.
        QVERIFY(UserToken::value().has_value());
        // value(0) gives an empty string when there is no banner, so a missing one fails the
        // comparison instead of stopping on a bad index.
        QCOMPARE(m_banners.value(0), kWelcome);
        QTRY_VERIFY(MainUser::current().has_value());
        QCOMPARE(createUserEmails(), QStringList {signedInEmail});
        // The request carries the token from this very callback, so the token has to be stored
        // before the request is built. The e-mail check above guarantees that a first request
        // exists.
        QCOMPARE(m_server.requests().constFirst().header("Authorization").value_or(QByteArray()),
            QByteArray("Bearer ") + UserToken::value()->toUtf8());
        QCOMPARE(MainUser::current()->quilloraUser.UserID, QStringLiteral("u-") + signedInEmail);
        // The name equals the e-mail only because signingUpServer() answers with the e-mail as the
        // name.
        QCOMPARE(AccountSession::shared().userName(), QVariant(signedInEmail));
        QTRY_VERIFY(m_banners.contains(kHi));
        QVERIFY(guard && guard->isUsed());
        // The same state again: taken once only.
        QVERIFY(!UrlHandler::handle(url, UrlHandler::supportedSchemes(), from));
    }

    void inviterGoesToTheServer()
    {
        SignInSession *session = AccountSession::shared().startSession();
        const QString url = QStringLiteral("quillora://login?user=") + aliceItem()
            + "&token=t&inviter=INV7&state=" + session->state();
        QVERIFY(UrlHandler::handle(url, UrlHandler::supportedSchemes(), UrlSource::page(session)));
        // Waits for the request to arrive, because constFirst() needs a list that is not empty.
        QTRY_COMPARE(createUserEmails().size(), 1);
        QCOMPARE(
            m_server.requests().constFirst().json().value(QStringLiteral("invite_id")).toString(),
            QStringLiteral("INV7"));
        // The pages get the token as well: a cookie named hanko with the value "t" on the login
        // host, so that the site's own pages are signed in too.
        QCOMPARE(m_webCookies.value(0).name(), QByteArray("hanko"));
        QCOMPARE(m_webCookies.value(0).value(), QByteArray("t"));
        QCOMPARE(m_webCookies.value(0).domain(), AccountConfig::loginHost);
        QTRY_VERIFY(m_banners.contains(kHi));
    }

    // The sheets are hidden after the sign-in: the shared model is a hidden profile page.
    void signInHidesTheSheets()
    {
        AccountSession::shared().presentLoginPage(true);
        // Makes sure that the sheet was open first; otherwise the check that it is hidden later
        // would pass without any work done.
        QVERIFY(VelitraGlobalKeys::shared().showSheetModel()->presented());
        SignInSession *session = AccountSession::shared().startSession();
        QVERIFY(UrlHandler::handle(QStringLiteral("quillora://login?user=") + aliceItem()
                + "&token=t&state=" + session->state(),
            UrlHandler::supportedSchemes(), UrlSource::page(session)));
        QTRY_VERIFY(!VelitraGlobalKeys::shared().showSheetModel()->presented());
        // Hiding does not empty the model: its content is switched to the profile page, so the
        // login page is not what it holds after a sign-in.
        QCOMPARE(VelitraGlobalKeys::shared()
                     .showSheetModel()
                     ->sheetContent()
                     ->properties()
                     .value("url")
                     .toString(),
            AccountConfig::profileURL);
        QTRY_VERIFY(m_banners.contains(kHi));
    }

    // A product server that answers without a user: the new token and the cookies go again.
    void noUserBackRemovesTokenAndCookie_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The status is 200 here, so the failure has to be seen from the missing user and not from
        // the status.
        QTest::newRow("envelope without data")
            << 200 << QByteArray(R"({"success":false,"error":"x"})");
        QTest::newRow("server error") << 500 << QByteArray("oops");
    }
    void noUserBackRemovesTokenAndCookie()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server.setHandler(
            [status, body](const test::RecordedCall &) { return FakeAnswer::text(body, status); });
        SignInSession *session = AccountSession::shared().startSession();
        QVERIFY(UrlHandler::handle(QStringLiteral("quillora://login?user=") + aliceItem()
                + "&token=t&state=" + session->state(),
            UrlHandler::supportedSchemes(), UrlSource::page(session)));
        // Read straight after handle(), with no wait in between, so this sees the token before the
        // server's answer. The polled line below then sees it removed.
        QCOMPARE(UserToken::value(), QStringLiteral("t"));
        QTRY_COMPARE(UserToken::value(), std::nullopt);
        // The cookie was set when the callback was accepted; a single clearing takes it away
        // again.
        QCOMPARE(m_webClears, 1);
        QVERIFY(!MainUser::current());
        settle();
        QVERIFY(!m_banners.contains(kHi));
    }

    // A sign-in the product server did not complete: the page, still open, may send the same
    // callback again and signs in then; a page whose sheet went may not.
    void failedSignInCanBeSentAgain_data()
    {
        // Status and body describe the first, failing answer only. sheetStays decides whether the
        // session is still live when the same URL is sent again.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("sheetStays");
        QTest::newRow("server error, the sheet stays") << 500 << QByteArray("oops") << true;
        QTest::newRow("no user in the answer, the sheet stays")
            << 200 << QByteArray(R"({"success":false,"error":"x"})") << true;
        QTest::newRow("server error, the sheet went") << 500 << QByteArray("oops") << false;
    }
    void failedSignInCanBeSentAgain()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, sheetStays);
        m_server.setHandler(
            [status, body](const test::RecordedCall &) { return FakeAnswer::text(body, status); });
        SignInSession *session = AccountSession::shared().startSession();
        const QString url = QStringLiteral("quillora://login?user=") + aliceItem()
            + "&token=t&state=" + session->state();
        QVERIFY(UrlHandler::handle(url, UrlHandler::supportedSchemes(), UrlSource::page(session)));
        // The removed token is the sign that the failure has been dealt with. Only then may the
        // handler be swapped, or the first attempt could still get the good answer.
        QTRY_COMPARE(UserToken::value(), std::nullopt);
        QVERIFY(!MainUser::current());

        m_server.setHandler(signingUpServer);
        if (!sheetStays)
            session->end();
        // The URL is unchanged, state included. It is accepted only if the failed attempt gave the
        // state back to a session that is still live.
        QCOMPARE(UrlHandler::handle(url, UrlHandler::supportedSchemes(), UrlSource::page(session)),
            sheetStays);
        if (sheetStays) {
            QTRY_VERIFY(MainUser::current());
            QCOMPARE(UserToken::value(), QStringLiteral("t"));
            // Taken again, spent again.
            QVERIFY(
                !UrlHandler::handle(url, UrlHandler::supportedSchemes(), UrlSource::page(session)));
            // The greeting comes on a timer: let it land here, not in the next test's count.
            QTRY_VERIFY(m_banners.contains(kHi));
        } else {
            settle();
            QVERIFY(!MainUser::current());
        }
        // Two requests are the failed one and its repeat. With the sheet gone the second URL is
        // refused before it reaches the server, which leaves one.
        QCOMPARE(createUserEmails().size(), sheetStays ? 2 : 1);
    }

    // A second sign-in that the product server turns down leaves user and token together:
    // both kept where the stored user had a token, else both gone.
    void failedSecondSignInKeepsUserAndTokenTogether_data()
    {
        QTest::addColumn<QString>("storedToken"); // empty: the stored user has none
        QTest::newRow("stored user with its token") << "old";
        QTest::newRow("stored user without a token") << "";
    }
    void failedSecondSignInKeepsUserAndTokenTogether()
    {
        QFETCH(QString, storedToken);
        QuilloraUser user;
        user.UserID = QStringLiteral("u-old");
        // Puts a user in place directly, without a sign-in, so no request or cookie of its own
        // disturbs the counts below.
        MainUser::saveCurrent(MainUser(user, HankoCreateUserResponse {}));
        // init() has already removed the token, so for the empty row nothing needs to be done.
        if (!storedToken.isEmpty())
            UserToken::setValue(storedToken);
        m_server.setHandler(
            [](const test::RecordedCall &) { return FakeAnswer::text("oops", 500); });
        SignInSession *session = AccountSession::shared().startSession();
        const QString url = QStringLiteral("quillora://login?user=") + aliceItem()
            + "&token=new&state=" + session->state();
        QVERIFY(UrlHandler::handle(url, UrlHandler::supportedSchemes(), UrlSource::page(session)));
        QTRY_COMPARE(createUserEmails().size(), 1);
        // True for a restored old token and for no token at all, so the same wait serves both
        // rows. The exact value is checked after settle().
        QTRY_VERIFY(UserToken::value() != std::optional<QString>(QStringLiteral("new")));
        settle();
        if (storedToken.isEmpty()) {
            QVERIFY(!MainUser::current());
            QCOMPARE(UserToken::value(), std::nullopt);
        } else {
            QVERIFY(MainUser::current());
            QCOMPARE(MainUser::current()->quilloraUser.UserID, QStringLiteral("u-old"));
            QCOMPARE(UserToken::value(), storedToken);
            QVERIFY(!m_webCookies.isEmpty());
            // The accepted callback had given the pages the token "new". The last cookie must be
            // "old" again, or the pages and the app would belong to different users.
            QCOMPARE(m_webCookies.last().value(), storedToken.toUtf8());
        }
    }

    // Two sign-ins: the one that began later is the one that stays, whatever answers first.
    void laterSignInWins()
    {
        SignInSession *first = AccountSession::shared().startSession();
        const QString firstState = first->state();
        QVERIFY(UrlHandler::handle(QStringLiteral("quillora://login?user=") + aliceItem()
                + "&token=t1&state=" + firstState,
            UrlHandler::supportedSchemes(), UrlSource::page(first)));
        // No wait stands between the two sign-ins, so the second begins before the test has given
        // the first one's answer a chance to be handled.
        SignInSession *second = AccountSession::shared().startSession();
        QVERIFY(!first || !first->isLive());
        const QString bob = userItem(R"({"user_id":"h9","email":"bob@example.org"})");
        QVERIFY(UrlHandler::handle(
            QStringLiteral("quillora://login?user=") + bob + "&token=t2&state=" + second->state(),
            UrlHandler::supportedSchemes(), UrlSource::page(second)));
        // Both sign-ins reach the server; the earlier is overruled by dropping its outcome and not
        // by holding back its request.
        QTRY_COMPARE(createUserEmails().size(), 2);
        QTRY_VERIFY(m_banners.contains(kHi));
        settle();
        QCOMPARE(MainUser::current()->quilloraUser.UserID, QStringLiteral("u-bob@example.org"));
        QCOMPARE(UserToken::value(), QStringLiteral("t2"));
        // Looks at each refresh that was posted and not just at the final state, so the first user
        // may not show up even for a moment. Notifications that carry no MainUser are passed over.
        for (const auto &[name, object] : m_posted) {
            if (name == QLatin1String(MainUser::refreshedNotification)
                && object.canConvert<MainUser>())
                QCOMPARE(object.value<MainUser>().quilloraUser.UserID,
                    QStringLiteral("u-bob@example.org"));
        }
        // The overtaken sign-in must not greet as well.
        QCOMPARE(m_banners.count(kHi), 1);
    }

    void logout_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("answer");
        QTest::newRow("from the open profile page") << "live" << true;
        QTest::newRow("from outside") << "outside" << false;
        QTest::newRow("from a closed page") << "ended" << false;
    }
    void logout()
    {
        QFETCH(QString, source);
        QFETCH(bool, answer);
        QuilloraUser user;
        user.UserID = QStringLiteral("u1");
        // Sets up a signed-in app by hand: stored user, token and an open profile sheet. Each of
        // them must go with an accepted logout and stay with a refused one.
        MainUser::saveCurrent(MainUser(user, HankoCreateUserResponse {}));
        UserToken::setValue(QStringLiteral("tok"));
        AccountSession::shared().presentProfilePage(true);
        SignInSession *session = AccountSession::shared().startSession();
        if (source == QLatin1String("ended"))
            session->end();
        // Logging out carries no state in its URL, so the source alone decides: a page whose
        // session is live is obeyed, an ended one or a caller outside is not.
        const UrlSource from
            = source == QLatin1String("outside") ? UrlSource::outside() : UrlSource::page(session);
        // Drops titles that the setup may have caused, so the farewell awaited below comes from
        // the logout.
        m_banners.clear();
        QCOMPARE(UrlHandler::handle(
                     QStringLiteral("quillora://logout"), UrlHandler::supportedSchemes(), from),
            answer);
        QCOMPARE(MainUser::current().has_value(), !answer);
        QCOMPARE(UserToken::value().has_value(), !answer);
        QCOMPARE(m_webClears, answer ? 1 : 0);
        // The pages' data went while the user was still stored: the login page that dropping
        // the user opens loads into cleared pages and is not cut by the clearing.
        if (answer)
            QVERIFY(m_userAtWebClear);
        QCOMPARE(VelitraGlobalKeys::shared().showSheetModel()->presented(), !answer);
        if (answer)
            QTRY_VERIFY(m_banners.contains(QStringLiteral("😊 退出成功")));
    }

    // Hosts that only post or greet; nothing else changes.
    void otherHosts_data()
    {
        // An empty notification says that nothing may be posted. The answer and the welcome banner
        // are separate columns because they do not go together.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("notification");
        QTest::addColumn<QVariant>("object");
        QTest::addColumn<bool>("welcome");
        const QVariant none;
        // Accepted, yet nothing is posted: tasks needs an id with a value. emojitasks below posts
        // even without a query, with an empty object.
        QTest::newRow("tasks without query") << "quillora://tasks" << true << "" << none << false;
        // The id is passed on as the text "42" and not as a number; the comparison of the variants
        // depends on it.
        QTest::newRow("tasks with an id")
            << "quillora://tasks?id=42" << true << "go_to_tasks" << QVariant("42") << false;
        QTest::newRow("tasks with an id without value")
            << "quillora://tasks?id" << true << "" << none << false;
        QTest::newRow("emojitasks without query")
            << "quillora://emojitasks" << true << "go_to_emoji_tasks" << none << false;
        // The items come as a list in query order. One without an equals sign has no "value" key
        // at all, which differs from an empty value.
        QTest::newRow("emojitasks with items")
            << "quillora://emojitasks?a=1&b" << true << "go_to_emoji_tasks"
            << QVariant(QVariantList {
                   QVariantMap {{"name", "a"}, {"value", "1"}}, QVariantMap {{"name", "b"}}})
            << false;
        QTest::newRow("https tasks is no action")
            << "https://tasks?id=42" << false << "" << none << false;
        // The answer is false although the welcome is shown, so a caller cannot take false to mean
        // that nothing happened.
        QTest::newRow("login site with a code")
            << "https://login.example.org/?code=C1" << false << "" << none << true;
        QTest::newRow("login site without a code")
            << "https://login.example.org/page" << false << "" << none << false;
        // The code item only has to be present; its value may be empty.
        QTest::newRow("login site with an empty code")
            << "https://login.example.org/?code=" << false << "" << none << true;
    }
    void otherHosts()
    {
        QFETCH(QString, url);
        QFETCH(bool, answer);
        QFETCH(QString, notification);
        QFETCH(QVariant, object);
        QFETCH(bool, welcome);
        // The source is outside in each row: these hosts need no session, unlike login and logout.
        QCOMPARE(
            UrlHandler::handle(url, UrlHandler::supportedSchemes(), UrlSource::outside()), answer);
        QList<QPair<QString, QVariant>> expected;
        if (!notification.isEmpty())
            expected.append({notification, object});
        // Compared at once and as a whole list, so the posting has to happen inside handle() and
        // one notification too many fails the row.
        QCOMPARE(m_posted, expected);
        QCOMPARE(m_banners.contains(kWelcome), welcome);
        QVERIFY(!MainUser::current());
    }

    // The pre-handlers come first: a bot file ends handling before the scheme is looked at.
    void preHandlers()
    {
        QList<QUrl> seen;
        // Returning false ends the handling and true lets it go on. The handler also records each
        // URL, which shows that it was asked both times.
        UrlHandler::setPreHandlers({[&seen](const QUrl &url) {
            seen << url;
            return !url.path().endsWith(QLatin1String(".gpt"));
        }});
        // The list passed in allows the file scheme, so the refusal is not due to the scheme list.
        QVERIFY(!UrlHandler::handle(
            QStringLiteral("file:///tmp/a.gpt"), {QStringLiteral("file")}, UrlSource::outside()));
        QVERIFY(UrlHandler::handle(QStringLiteral("quillora://tasks"),
            UrlHandler::supportedSchemes(), UrlSource::outside()));
        QCOMPARE(seen.size(), 2);
    }

    void schemeHandlers_data()
    {
        QTest::addColumn<QStringList>("schemes");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("repeated scheme gives one entry")
            << QStringList {"quillora", "https", "https"} << QStringList {"https", "quillora"};
        QTest::newRow("empty list") << QStringList {} << QStringList {};
    }
    void schemeHandlers()
    {
        QFETCH(QStringList, schemes);
        QFETCH(QStringList, keys);
        const auto map = UrlHandler::schemeHandlers(schemes, UrlSource::outside());
        QStringList found = map.keys();
        // Sorted so that the comparison does not depend on the order in which the map gives its
        // keys.
        found.sort();
        QCOMPARE(found, keys);
        // The entries are functions that take a parsed URL and give the same answer as handle().
        // The row with the empty list has none to call.
        if (map.contains(QStringLiteral("quillora")))
            QVERIFY(
                map.value(QStringLiteral("quillora"))(QUrl(QStringLiteral("quillora://tasks"))));
    }

    // A page's map carries its session: its callback signs in, the same from outside does not.
    void pageMapCarriesItsSession()
    {
        SignInSession *session = AccountSession::shared().startSession();
        const auto map = UrlHandler::schemeHandlers(session->schemes(), UrlSource::page(session));
        const QUrl url(QStringLiteral("quillora://login?user=") + aliceItem()
            + "&token=t&state=" + session->state());
        // The refusal from outside must not spend the state: the next line sends the same URL
        // through the page's map and expects it to be accepted.
        QVERIFY(!UrlHandler::handle(url, UrlHandler::supportedSchemes(), UrlSource::outside()));
        QVERIFY(map.value(QStringLiteral("quillora"))(url));
        // The session's own way in obeys the same rule: the state has just been used, so the third
        // attempt fails.
        QVERIFY(!session->handle(url));
        QTRY_VERIFY(MainUser::current().has_value());
        QTRY_VERIFY(m_banners.contains(kHi));
    }

    void supportedSchemes()
    {
        // Two schemes were configured and three come back, https being listed twice. The repeat is
        // kept here and folds into one entry only in schemeHandlers().
        QCOMPARE(UrlHandler::supportedSchemes(), (QStringList {"quillora", "https", "https"}));
        AppEnviroment::setAvaliableSchemes({QStringLiteral("x")});
        QCOMPARE(UrlHandler::supportedSchemes(), (QStringList {"quillora", "https", "https"}));
        // The setting is shared by the whole process, so the value from initTestCase() is put back
        // for the slots that follow.
        AppEnviroment::setAvaliableSchemes({QStringLiteral("quillora"), QStringLiteral("https")});
    }

    // The page address carries a fresh 128-bit state; a newer session ends the older one.
    void sessions()
    {
        SignInSession *a = AccountSession::shared().startSession();
        // 32 characters at four bits each make up the 128 bits, if each one is a hexadecimal
        // digit.
        QCOMPARE(a->state().size(), 32);
        const QUrl address = a->address(QUrl(QStringLiteral("https://login.example.org/?lang=zh")));
        // address() adds the state to the query and keeps what was there, here lang=zh.
        QCOMPARE(QUrlQuery(address).queryItemValue(QStringLiteral("state")), a->state());
        QCOMPARE(QUrlQuery(address).queryItemValue(QStringLiteral("lang")), QStringLiteral("zh"));
        QPointer<SignInSession> older(a);
        SignInSession *b = AccountSession::shared().startSession(true);
        QVERIFY(b->state() != older->state());
        QVERIFY(!older->isLive());
        QCOMPARE(SignInSession::current(), b);
        QCOMPARE(b->schemes(), UrlHandler::supportedSchemes());
        // A wrong state is turned down without spending the right one, which is still accepted on
        // the next line, and then just once.
        QVERIFY(!b->take(QStringLiteral("x")));
        QVERIFY(b->take(b->state()));
        QVERIFY(!b->take(b->state()));
    }
};

QTEST_MAIN(TstUrlHandler)
#include "tst_url_handler.moc"
