/*
 * Tests the rules that judge a page's navigation, as plain functions fed with values, so no web
 * engine runs. A navigation and a policy go into decideNavigation(), and the verdict is compared
 * together with how often a scheme handler was called. The smaller rules beside it are tested
 * alone: which new windows load in place, how an origin is written and which cookies are admitted.
 * The last part pins down what counts as equal for the view's state and actions. Most tests are
 * tables, a _data function filling the rows that its partner reads.
 */
#include "ui/web_navigation.h"
#include "ui/web_profile.h"
#include "ui/web_view_driver.h"

#include <QTest>

using namespace quillora;

// Lets the two enums be stored in test data columns; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(quillora::WebNavigationType)
Q_DECLARE_METATYPE(quillora::WebNavigationVerdict)

// Which navigations of an embedded page may reach the caller's scheme handlers, decided
// without a browser.
class TstWebNavigation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decision_data();
    void decision();
    void handlerMap_data();
    void handlerMap();
    void restricted_data();
    void restricted();
    void newWindow_data();
    void newWindow();
    void origin_data();
    void origin();
    void stateEquality();
    void actionEquality();
    void cookieAdmission_data();
    void cookieAdmission();
};

namespace {

// A full address with a path, given to the policy as an allowed origin: pages elsewhere on the
// same scheme, host and port still match it.
const QString opened = QStringLiteral("http://127.0.0.1:8100/login");
// The encoded braces must reach the handler as they are, since decision() compares the address
// handed over with this one.
const QUrl callback(QStringLiteral("quillora://login?user=%7B%7D&token=t"));

} // namespace

// A row holds one navigation, the answer its handler would give, the verdict and the number of
// handler calls. The count separates verdicts that look alike: a web address may load because the
// handler declined it (1 call) or because the handler was not asked (0 calls).
void TstWebNavigation::decision_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("mainFrame");
    QTest::addColumn<WebNavigationType>("type");
    QTest::addColumn<QUrl>("currentPage");
    QTest::addColumn<QUrl>("previousHop");
    QTest::addColumn<bool>("fromNewWindow");
    QTest::addColumn<bool>("handlerAnswer");
    QTest::addColumn<WebNavigationVerdict>("verdict");
    QTest::addColumn<int>("handlerCalls");

    using T = WebNavigationType;
    using V = WebNavigationVerdict;
    // Differs from the opened address in its query, so the rows using it also show that origins
    // are compared, not whole addresses.
    const QUrl page(QStringLiteral("http://127.0.0.1:8100/login?step=2"));
    const QUrl otherPort(QStringLiteral("http://127.0.0.1:8200/page"));
    const QUrl otherHost(QStringLiteral("http://localhost:8100/login"));
    const QUrl otherScheme(QStringLiteral("https://127.0.0.1:8100/login"));
    const QUrl blank(QStringLiteral("about:blank"));
    // A web address whose scheme has a handler too. When it is not handled it can still load as a
    // page, while the app's own scheme is refused.
    const QUrl httpsCallback(QStringLiteral("https://login/?user=1&token=t"));

    QTest::newRow("main frame on the opened origin, handler takes it")
        << callback << true << T::LinkClicked << page << QUrl() << false << true << V::Handled << 1;
    QTest::newRow("handler declines the app's scheme: not loaded, its address never shown")
        << callback << true << T::LinkClicked << page << QUrl() << false << false << V::Refused
        << 1;
    QTest::newRow("handler declines a web address: the page goes on")
        << httpsCallback << true << T::LinkClicked << page << QUrl() << false << false << V::Load
        << 1;
    QTest::newRow("script navigation of the main frame counts as the page's")
        << callback << true << T::Other << page << QUrl() << false << true << V::Handled << 1;
    QTest::newRow("subframe: another scheme is refused")
        << callback << false << T::LinkClicked << page << QUrl() << false << true << V::Refused
        << 0;
    QTest::newRow("subframe: https loads as a page")
        << httpsCallback << false << T::LinkClicked << page << QUrl() << false << true << V::Load
        << 0;
    // This row and the next two change one part of the origin each, port, host or scheme, and any
    // one of them is enough to keep the handler from being called.
    QTest::newRow("page on another port") << callback << true << T::LinkClicked << otherPort
                                          << QUrl() << false << true << V::Refused << 0;
    QTest::newRow("page on another host") << callback << true << T::LinkClicked << otherHost
                                          << QUrl() << false << true << V::Refused << 0;
    QTest::newRow("same host under another scheme")
        << callback << true << T::LinkClicked << otherScheme << QUrl() << false << true
        << V::Refused << 0;
    QTest::newRow("about:blank has no origin") << callback << true << T::LinkClicked << blank
                                               << QUrl() << false << true << V::Refused << 0;
    QTest::newRow("nothing shown yet")
        << callback << true << T::Typed << QUrl() << QUrl() << false << true << V::Refused << 0;
    QTest::newRow("https from another site loads without the handler")
        << httpsCallback << true << T::LinkClicked << otherPort << QUrl() << false << true
        << V::Load << 0;
    // A redirect is judged by the hop that sent it, not by the page on show: here the page is on
    // port 8200 but the hop on 8100, so the handler is called.
    QTest::newRow("redirect whose previous hop is on the opened origin")
        << callback << true << T::Redirect << otherPort << page << false << true << V::Handled << 1;
    // The same two addresses swapped: the opened page is showing, yet the redirect came from port
    // 8200 and is refused.
    QTest::newRow("redirect from another site while the opened page shows")
        << callback << true << T::Redirect << page << otherPort << false << true << V::Refused << 0;
    // An unknown hop does not fall back to the current page, although that page is on the opened
    // origin.
    QTest::newRow("redirect without a known previous hop")
        << callback << true << T::Redirect << page << QUrl() << false << true << V::Refused << 0;
    // Page, frame and address would all let the handler be called; the new window flag alone
    // prevents it.
    QTest::newRow("a new window loaded in place never reaches the handler")
        << httpsCallback << true << T::Typed << page << QUrl() << true << true << V::Load << 0;
    QTest::newRow("a new window of another scheme is refused")
        << callback << true << T::Typed << page << QUrl() << true << true << V::Refused << 0;
    // The policy has no handler for http, so the origin of the page, here another port, does not
    // matter.
    QTest::newRow("scheme without a handler loads")
        << QUrl(QStringLiteral("http://127.0.0.1:8100/next")) << true << T::LinkClicked << otherPort
        << QUrl() << false << true << V::Load << 0;
}

void TstWebNavigation::decision()
{
    QFETCH(QUrl, url);
    QFETCH(bool, mainFrame);
    QFETCH(WebNavigationType, type);
    QFETCH(QUrl, currentPage);
    QFETCH(QUrl, previousHop);
    QFETCH(bool, fromNewWindow);
    QFETCH(bool, handlerAnswer);
    QFETCH(WebNavigationVerdict, verdict);
    QFETCH(int, handlerCalls);

    QList<QUrl> handed;
    // Records what it is given and answers as the row says, so one handler serves both schemes.
    const auto handler = [&](const QUrl &u) {
        handed.append(u);
        return handlerAnswer;
    };
    WebNavigationPolicy policy;
    policy.allowedOrigins = {opened};
    policy.handlers = {{QStringLiteral("quillora"), handler}, {QStringLiteral("https"), handler}};
    const WebNavigation navigation {url, mainFrame, type, currentPage, previousHop, fromNewWindow};

    QCOMPARE(decideNavigation(navigation, policy), verdict);
    // Compared before the first entry is read: a failed comparison returns from the test, so an
    // empty list is never indexed.
    QCOMPARE(handed.size(), handlerCalls);
    if (handlerCalls > 0)
        QCOMPARE(handed.first(), url);
}

void TstWebNavigation::handlerMap_data()
{
    QTest::addColumn<QStringList>("schemes");
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<WebNavigationVerdict>("verdict");

    using V = WebNavigationVerdict;
    // Without a handler for its scheme even the app's own address loads. The refusals in
    // decision_data() concern schemes that are in the map.
    QTest::newRow("empty map lets the page load")
        << QStringList() << QStringList {opened} << V::Load;
    QTest::newRow("map without the scheme")
        << QStringList {"https"} << QStringList {opened} << V::Load;
    QTest::newRow("scheme is matched exactly")
        << QStringList {"quillora2"} << QStringList {opened} << V::Load;
    // An empty list of origins allows none, rather than all.
    QTest::newRow("no allowed origin at all")
        << QStringList {"quillora"} << QStringList() << V::Refused;
    // The match is the second entry, with another path than the page's, so the whole list is
    // searched and paths are ignored.
    QTest::newRow("one of several allowed origins")
        << QStringList {"quillora"}
        << QStringList {"https://example.org", "http://127.0.0.1:8100/x"} << V::Handled;
}

void TstWebNavigation::handlerMap()
{
    QFETCH(QStringList, schemes);
    QFETCH(QStringList, allowed);
    QFETCH(WebNavigationVerdict, verdict);

    WebNavigationPolicy policy;
    policy.allowedOrigins = allowed;
    // The handlers accept whatever they get, so the verdict depends on the map and the origins
    // alone.
    for (const QString &scheme : schemes)
        policy.handlers.insert(scheme, [](const QUrl &) { return true; });
    const WebNavigation navigation {
        callback, true, WebNavigationType::LinkClicked, QUrl(opened), {}, false};
    QCOMPARE(decideNavigation(navigation, policy), verdict);
}

void TstWebNavigation::restricted_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QStringList>("restricted");
    QTest::addColumn<WebNavigationVerdict>("verdict");

    using V = WebNavigationVerdict;
    // An entry matches anywhere in the host, not just as a whole name or a suffix.
    QTest::newRow("fragment inside a longer host")
        << QUrl("https://ads.tracker.example.com/x") << QStringList {"tracker"} << V::Restricted;
    // The fragment may run across a dot: "b.ex" is found in "b.example".
    QTest::newRow("later entry matches")
        << QUrl("https://b.example/") << QStringList {"zzz", "b.ex"} << V::Restricted;
    // QUrl turns the host into lower case while the entry keeps its capital, so "Tracker" is not
    // found in "tracker.example".
    QTest::newRow("case decides") << QUrl("https://Tracker.example/") << QStringList {"Tracker"}
                                  << V::Load;
    // In about:blank the word "blank" is the path. Entries are held against the host, and this
    // address has none.
    QTest::newRow("no host is never restricted")
        << QUrl("about:blank") << QStringList {"blank", ""} << V::Load;
    QTest::newRow("empty list") << QUrl("https://tracker.example/") << QStringList() << V::Load;
    // The host "login" contains "log". The page is on the opened origin and the scheme has a
    // handler, so without the restriction this would be handled.
    QTest::newRow("restricted before the handler")
        << QUrl("quillora://login?x=1") << QStringList {"log"} << V::Restricted;
}

void TstWebNavigation::restricted()
{
    QFETCH(QUrl, url);
    QFETCH(QStringList, restricted);
    QFETCH(WebNavigationVerdict, verdict);

    int calls = 0;
    WebNavigationPolicy policy;
    policy.allowedOrigins = {opened};
    policy.restrictedPages = restricted;
    // Counts the call and accepts in one expression, as the raised count is above zero.
    policy.handlers.insert(QStringLiteral("quillora"), [&](const QUrl &) { return ++calls > 0; });
    const WebNavigation navigation {
        url, true, WebNavigationType::LinkClicked, QUrl(opened), {}, false};
    QCOMPARE(decideNavigation(navigation, policy), verdict);
    if (verdict == WebNavigationVerdict::Restricted)
        QCOMPARE(calls, 0);
}

// Of these addresses just the http and https ones may replace the page in the same view; an
// address without a scheme is turned away like the foreign schemes.
void TstWebNavigation::newWindow_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("http") << QUrl("http://127.0.0.1:8100/popup") << true;
    QTest::newRow("https") << QUrl("https://login?user=1") << true;
    QTest::newRow("own scheme") << QUrl("quillora://login?user=1") << false;
    QTest::newRow("javascript") << QUrl("javascript:alert(1)") << false;
    QTest::newRow("file") << QUrl("file:///etc/passwd") << false;
    QTest::newRow("empty") << QUrl() << false;
}

void TstWebNavigation::newWindow()
{
    QFETCH(QUrl, url);
    QFETCH(bool, inPlace);
    QCOMPARE(loadsInPlace(url), inPlace);
}

void TstWebNavigation::origin_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("origin");
    // The host is put in lower case and the port written out, so an address that leaves out 443
    // and one that names it give the same origin.
    QTest::newRow("default https port")
        << QUrl("https://Login.Example.com/a?b") << "https://login.example.com:443";
    QTest::newRow("explicit default port")
        << QUrl("http://example.com:80/") << "http://example.com:80";
    QTest::newRow("other port") << QUrl("http://127.0.0.1:8100/x") << "http://127.0.0.1:8100";
    // An empty result means the address has no origin. That holds for schemes other than http and
    // https here, and for http without a host.
    QTest::newRow("about:blank") << QUrl("about:blank") << QString();
    QTest::newRow("data") << QUrl("data:text/html,hi") << QString();
    QTest::newRow("own scheme") << QUrl("quillora://login") << QString();
    QTest::newRow("no host") << QUrl("http:///path") << QString();
}

void TstWebNavigation::origin()
{
    QFETCH(QUrl, url);
    QFETCH(QString, origin);
    QCOMPARE(webOrigin(url), origin);
}

void TstWebNavigation::stateEquality()
{
    // The named empty state and a default-constructed one must be the same.
    WebViewState a = WebViewState::empty();
    WebViewState b;
    QCOMPARE(a, b);
    a.error = QStringLiteral("net::ERR_CONNECTION_REFUSED");
    QVERIFY(a != b);
    b.error = QStringLiteral("net::ERR_CONNECTION_REFUSED");
    QCOMPARE(a, b);
    // The title is optional: b now has one that is empty, a has none, and the two differ.
    b.pageTitle = QString();
    QVERIFY(a != b); // an empty title is a title
    // Makes the titles equal again, so the flag set next is the one difference left.
    a.pageTitle = QString();
    a.canGoForward = true;
    QVERIFY(a != b);
}

void TstWebNavigation::actionEquality()
{
    using K = WebViewAction::Kind;
    QJSEngine engine;
    const QJSValue first = engine.evaluate(QStringLiteral("(function(){ return 1 })"));
    const QJSValue second = engine.evaluate(QStringLiteral("(function(){ return 2 })"));
    // The callbacks differ and the actions are still equal: the script's text counts, the function
    // waiting for its answer does not.
    QCOMPARE(WebViewAction::evaluateJS(QStringLiteral("document.title"), first),
        WebViewAction::evaluateJS(QStringLiteral("document.title"), second));
    QVERIFY(WebViewAction::evaluateJS(QStringLiteral("a"))
        != WebViewAction::evaluateJS(QStringLiteral("b")));
    QCOMPARE(WebViewAction::load(QUrl("https://a/")), WebViewAction::load(QUrl("https://a/")));
    QVERIFY(WebViewAction::load(QUrl("https://a/")) != WebViewAction::load(QUrl("https://b/")));
    // The same text under another kind is another action.
    QVERIFY(WebViewAction::loadHTML(QStringLiteral("<p>"))
        != WebViewAction::evaluateJS(QStringLiteral("<p>")));
    QCOMPARE(WebViewAction::of(K::GoBack), WebViewAction::of(K::GoBack));
    QVERIFY(WebViewAction::of(K::GoBack) != WebViewAction::of(K::GoForward));
    QCOMPARE(WebViewAction(), WebViewAction::of(K::Idle));
}

// The hosts are fixed in cookieAdmission(): api.quillora.test is the product host,
// login.quillora.test the login host. The product host's cookies are admitted whatever their name,
// the login host's by name as well.
void TstWebNavigation::cookieAdmission_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("admitted");
    QTest::newRow("product host") << "session"
                                  << "api.quillora.test" << true;
    // A leading dot and capitals in the domain make no difference.
    QTest::newRow("product host, domain form") << "session"
                                               << ".API.quillora.test" << true;
    // A cookie for the parent domain would also go to sibling hosts, so matching the end of the
    // product host is not enough.
    QTest::newRow("parent domain of the product host") << "session"
                                                       << ".quillora.test" << false;
    QTest::newRow("login host sign-in cookie") << "hanko"
                                               << "login.quillora.test" << true;
    QTest::newRow("other cookie of the login host") << "tracking"
                                                    << "login.quillora.test" << false;
    // The right name does not help on a host that is neither of the two.
    QTest::newRow("sign-in cookie for another host") << "hanko"
                                                     << "evil.test" << false;
    QTest::newRow("no domain") << "session"
                               << "" << false;
}

void TstWebNavigation::cookieAdmission()
{
    QFETCH(QString, name);
    QFETCH(QString, domain);
    QFETCH(bool, admitted);
    QNetworkCookie cookie(name.toUtf8(), "v");
    cookie.setDomain(domain);
    QCOMPARE(WebProfile::admitsCookie(cookie, QStringLiteral("api.quillora.test"),
                 QStringLiteral("login.quillora.test")),
        admitted);
    // Checked for the cookie of each row: with no hosts configured nothing is admitted, not even a
    // cookie without a domain.
    QVERIFY(!WebProfile::admitsCookie(cookie, QString(), QString()));
}

// Needs no display, as a core application without a GUI is enough for these functions.
QTEST_GUILESS_MAIN(TstWebNavigation)
#include "tst_web_navigation.moc"
