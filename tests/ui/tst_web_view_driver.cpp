/*
 * Tests the driver between the program and a web view without starting a browser. A fake view
 * takes the driver's property writes and method calls, and the tests play the view's part by
 * calling the driver's view... methods with load events, navigation requests and script results.
 * They then look at the driver's state, its signals and the fake's record of calls. A new view and
 * driver are made before each test and data row, so no state carries over, and the driver must be
 * given its view before anything else happens.
 */
#include "ui/web_view_driver.h"

#include <QJSEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace quillora;

namespace {

// Stands in for WebEngineView: the properties and methods the driver uses, with a count of
// each call.
class FakeWebView : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QUrl url MEMBER url)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(bool canGoBack MEMBER canGoBack)
    Q_PROPERTY(bool canGoForward MEMBER canGoForward)
    Q_PROPERTY(QColor backgroundColor MEMBER backgroundColor)
    Q_PROPERTY(QObject *settings READ settingsObject CONSTANT)

public:
    // The properties bound to these members have no change signal, so the driver sees a new value
    // when it reads it, for instance on a load event. Tests therefore set them before sending
    // events.
    QUrl url;
    QString title;
    bool canGoBack = false;
    bool canGoForward = false;
    QColor backgroundColor = Qt::white;
    // A plain object without declared settings: what the driver writes by name becomes a dynamic
    // property, which the config test reads back.
    QObject settings;
    // Holds method calls in order. An address set through the url property leaves no entry here.
    QStringList calls;

    QObject *settingsObject() { return &settings; }
    Q_INVOKABLE void reload() { calls << QStringLiteral("reload"); }
    Q_INVOKABLE void goBack() { calls << QStringLiteral("goBack"); }
    Q_INVOKABLE void goForward() { calls << QStringLiteral("goForward"); }
    Q_INVOKABLE void stop() { calls << QStringLiteral("stop"); }
    // The second argument, the base address, is accepted and not recorded.
    Q_INVOKABLE void loadHtml(const QString &html, const QUrl &)
    {
        calls << QStringLiteral("loadHtml ") + html;
    }
};

// Both enums reach the driver as plain ints, so the order of the names is part of the test and
// must agree with the numbers the driver expects.
enum Status { Started, Stopped, Succeeded, Failed };
enum Type { LinkClicked, Typed, FormSubmitted, BackForward, Reload, Other, Redirect };

} // namespace

// The driver over a stand-in view: commands, the report, the navigation glue and the stall stop.
class TstWebViewDriver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_view = std::make_unique<FakeWebView>();
        m_driver = std::make_unique<WebViewDriver>();
        m_driver->setView(m_view.get());
    }

    void commandsRunOnce_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("reload") << "reload" << QStringList {"reload"};
        QTest::newRow("goBack") << "goBack" << QStringList {"goBack"};
        QTest::newRow("goForward") << "goForward" << QStringList {"goForward"};
        QTest::newRow("loadHTML") << "loadHTML" << QStringList {"loadHtml <p>hi</p>"};
        QTest::newRow("idle") << "idle" << QStringList();
    }
    // The row's name picks the command, and an unknown name such as "idle" performs a default
    // action, which must not touch the view.
    void commandsRunOnce()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, calls);
        if (command == QLatin1String("reload"))
            m_driver->reload();
        else if (command == QLatin1String("goBack"))
            m_driver->goBack();
        else if (command == QLatin1String("goForward"))
            m_driver->goForward();
        else if (command == QLatin1String("loadHTML"))
            m_driver->loadHTML(QStringLiteral("<p>hi</p>"));
        else
            m_driver->perform(WebViewAction());
        // Later events and updates never perform it again.
        m_driver->viewLoadingChanged(Started, {});
        m_driver->viewLoadingChanged(Succeeded, {});
        // Gives anything the driver may have queued the chance to run before the calls are
        // counted.
        QCoreApplication::processEvents();
        QCOMPARE(m_view->calls, calls);
    }

    // Loading an address works by writing the view's url property, not by calling a method, so the
    // call record stays empty.
    void loadSetsTheAddressOnce()
    {
        const QUrl url(QStringLiteral("http://127.0.0.1:8100/login"));
        m_driver->load(url);
        QCOMPARE(m_view->url, url);
        QVERIFY(m_view->calls.isEmpty());
    }

    void reportFollowsEvents_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<bool>("isLoading");
        QTest::addColumn<QString>("error");
        QTest::newRow("started") << QList<int> {Started} << true << QString();
        QTest::newRow("succeeded") << QList<int> {Started, Succeeded} << false << QString();
        QTest::newRow("failure before commit") << QList<int> {Started, Failed} << false << "boom";
        QTest::newRow("stopped") << QList<int> {Started, Stopped} << false << QString();
        // The failure leaves "boom", and neither the new start nor the success clears it, while
        // the loading flag follows the last event.
        QTest::newRow("error stays after a success")
            << QList<int> {Started, Failed, Started, Succeeded} << false << "boom";
    }
    // Sends the row's events and checks that the report combines them with what the view holds:
    // title, address and history flags come from the fake, loading and error from the events.
    void reportFollowsEvents()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(bool, isLoading);
        QFETCH(QString, error);
        m_view->url = QUrl(QStringLiteral("http://127.0.0.1:8100/a"));
        m_view->title = QStringLiteral("标题");
        m_view->canGoBack = true;
        // The error text goes with the failed status alone, so text found after another status
        // must have been kept from before.
        for (const int status : statuses)
            m_driver->viewLoadingChanged(
                status, status == Failed ? QStringLiteral("boom") : QString());
        const WebViewState &state = m_driver->state();
        QCOMPARE(state.isLoading, isLoading);
        QCOMPARE(state.errorText(), error);
        QCOMPARE(state.hasError(), !error.isEmpty());
        QCOMPARE(state.pageTitle, std::optional(QStringLiteral("标题")));
        QCOMPARE(state.pageURL, std::optional(QStringLiteral("http://127.0.0.1:8100/a")));
        QVERIFY(state.canGoBack);
        QVERIFY(!state.canGoForward);
        // The page's HTML stays unset because this test did not ask for it.
        QVERIFY(!state.pageHTML);
    }

    // A renderer that dies sends no final load event, so the driver has to end the loading itself.
    // This is not reported as an error.
    void terminatedRendererEndsLoading()
    {
        m_driver->viewLoadingChanged(Started, {});
        m_driver->viewRenderProcessTerminated();
        QVERIFY(!m_driver->state().isLoading);
        QVERIFY(!m_driver->state().hasError());
    }

    // The view counts in percent and the driver in fractions, so 70 becomes 0.7. Three reports
    // give two signals, as the repeated 70 changes nothing.
    void progressIsAFraction()
    {
        QSignalSpy changed(m_driver.get(), &WebViewDriver::progressChanged);
        m_driver->viewLoadProgressChanged(70);
        QCOMPARE(m_driver->progress(), 0.7);
        m_driver->viewLoadProgressChanged(70);
        m_driver->viewLoadProgressChanged(100);
        QCOMPARE(m_driver->progress(), 1.0);
        QCOMPARE(changed.size(), 2);
    }

    // A load that gets no further event is ended by the driver's timer.
    void stalledLoadIsStoppedAsFailure()
    {
        m_driver->setStallTimeout(20);
        m_driver->viewLoadingChanged(Started, {});
        // The fake's stop() merely records the call and sends no event back, so the loading flag
        // can clear here just because the driver clears it itself. The check runs the event loop
        // while it waits, which lets the timer fire.
        QTRY_VERIFY(!m_driver->state().isLoading);
        QCOMPARE(m_view->calls, QStringList {"stop"});
        QCOMPARE(m_driver->state().errorText(), QStringLiteral("网页加载超时"));
        // The view's own stop event afterwards keeps the error.
        m_driver->viewLoadingChanged(Stopped, {});
        QVERIFY(m_driver->state().hasError());
    }

    void finishedLoadIsNotStopped()
    {
        m_driver->setStallTimeout(20);
        m_driver->viewLoadingChanged(Started, {});
        m_driver->viewLoadingChanged(Succeeded, {});
        // Runs the event loop for a while, so a timer still armed after the success would fire and
        // show up as a "stop" call.
        QTest::qWait(60);
        QVERIFY(m_view->calls.isEmpty());
        QVERIFY(!m_driver->state().hasError());
    }

    void htmlOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("htmlInState");
        QTest::newRow("asked") << true;
        QTest::newRow("not asked") << false;
    }
    // When asked for, the HTML is fetched by a script after a successful load: the driver emits
    // one request, and the answer under the same number fills the state. Otherwise no script is
    // requested.
    void htmlOnlyWhenAsked()
    {
        QFETCH(bool, htmlInState);
        m_driver->setProperty("htmlInState", htmlInState);
        QSignalSpy scripts(m_driver.get(), &WebViewDriver::scriptRequested);
        m_driver->viewLoadingChanged(Succeeded, {});
        QCOMPARE(scripts.size(), htmlInState ? 1 : 0);
        if (htmlInState) {
            // The request's first argument is its ticket, which ties the answer to the question.
            m_driver->viewScriptFinished(
                scripts.first().at(0).toInt(), QStringLiteral("<html></html>"));
            QCOMPARE(m_driver->state().pageHTML, std::optional(QStringLiteral("<html></html>")));
        } else {
            QVERIFY(!m_driver->state().pageHTML);
        }
    }

    void scriptCompletionRunsOnce()
    {
        QJSEngine engine;
        engine.globalObject().setProperty(
            QStringLiteral("driver"), engine.newQObject(m_driver.get()));
        // An object without a parent that is handed to the engine would belong to it and could be
        // deleted by it, while m_driver already owns this one.
        QJSEngine::setObjectOwnership(m_driver.get(), QJSEngine::CppOwnership);
        engine.evaluate(QStringLiteral(
            "var answers = []; driver.evaluateJS('document.title', v => answers.push(v))"));
        // The first script's request went out earlier and is never answered, so its callback must
        // not add anything to the answers.
        QSignalSpy scripts(m_driver.get(), &WebViewDriver::scriptRequested);
        QCOMPARE(scripts.size(), 0); // emitted before the spy
        engine.evaluate(QStringLiteral("driver.evaluateJS('1 + 1', v => answers.push(v))"));
        QCOMPARE(scripts.size(), 1);
        QCOMPARE(scripts.first().at(1).toString(), QStringLiteral("1 + 1"));
        const int ticket = scripts.first().at(0).toInt();
        // The same ticket is answered twice. The first answer, 2, reaches the callback and uses up
        // the ticket; the 3 is dropped, so the joined answers read "2".
        m_driver->viewScriptFinished(ticket, 2);
        m_driver->viewScriptFinished(ticket, 3);
        QCOMPARE(
            engine.evaluate(QStringLiteral("answers.join(',')")).toString(), QStringLiteral("2"));
    }

    // The glue around the decision: the opened origin, the previous hop of a redirect and
    // in-place pop-ups, with handlers written in JavaScript as the pages' callers write them.
    void navigationGlue_data()
    {
        QTest::addColumn<QList<QVariantList>>("steps"); // url, main frame, type, expected answer
        QTest::addColumn<int>("handled");
        const QString cb = QStringLiteral("quillora://login?token=t");
        // The expected answer is what the view is told: false means do not load. Here the handler
        // took the address, so there is nothing left to load.
        QTest::newRow("link on the opened page")
            << QList<QVariantList> {{cb, true, LinkClicked, false}} << 1;
        QTest::newRow("from a frame") << QList<QVariantList> {{cb, false, LinkClicked, false}} << 0;
        // The first step may load, as http has no handler, and makes port 8200 the previous hop.
        // The redirect is then judged by that hop and refused without a handler call.
        QTest::newRow("redirect of another site") << QList<QVariantList> {
            {"http://127.0.0.1:8200/bounce", true, LinkClicked, true},
            {cb, true, Redirect, false}} << 0;
        // The same two steps with the bounce on port 8100, which is the opened origin, so the
        // redirect is handed over.
        QTest::newRow("redirect of the opened site") << QList<QVariantList> {
            {"http://127.0.0.1:8100/bounce", true, LinkClicked, true},
            {cb, true, Redirect, false}} << 1;
        QTest::newRow("restricted host stops loading")
            << QList<QVariantList> {{"https://ads.blocked.test/", true, LinkClicked, false}} << 0;
    }
    // Plays a list of requests against one driver and counts what the JavaScript handlers
    // received. The order matters, because a step leaves behind the previous hop for a redirect
    // after it.
    void navigationGlue()
    {
        QFETCH(QList<QVariantList>, steps);
        QFETCH(int, handled);
        QJSEngine engine;
        const QJSValue handlers = engine.evaluate(
            QStringLiteral("var handed = []; ({ quillora: u => { handed.push(u); return true },"
                           " https: u => { handed.push(u); return true } })"));
        m_driver->setSchemeHandlers(handlers);
        m_driver->setProperty("restrictedPages", QStringList {QStringLiteral("blocked")});
        // Sets the opened origin, so it has to come before the requests.
        m_driver->load(QUrl(QStringLiteral("http://127.0.0.1:8100/login")));
        // Puts the driver into loading, so the last check can tell that a restricted host ended
        // it.
        m_driver->viewLoadingChanged(Started, {});
        for (const QVariantList &step : steps)
            QCOMPARE(m_driver->viewNavigationRequested(
                         step[0].toUrl(), step[1].toBool(), step[2].toInt()),
                step[3].toBool());
        QCOMPARE(engine.evaluate(QStringLiteral("handed.length")).toInt(), handled);
        if (steps.last()[0].toUrl().host().contains(QLatin1String("blocked")))
            QVERIFY(!m_driver->state().isLoading);
    }

    // A pop-up is loaded into the same view when its scheme allows it. The request that follows
    // for the same address must pass without the https handler seeing it.
    void newWindowLoadsInPlaceWithoutHandler()
    {
        QJSEngine engine;
        m_driver->setSchemeHandlers(
            engine.evaluate(QStringLiteral("var n = 0; ({ https: u => { n++; return true } })")));
        m_driver->load(QUrl(QStringLiteral("http://127.0.0.1:8100/login")));
        m_driver->viewNewWindowRequested(QUrl(QStringLiteral("quillora://login?token=t")));
        // The app's own scheme does not load in place, so the view keeps its address.
        QCOMPARE(m_view->url, QUrl(QStringLiteral("http://127.0.0.1:8100/login")));
        const QUrl popup(QStringLiteral("https://login/?token=t"));
        m_driver->viewNewWindowRequested(popup);
        QCOMPARE(m_view->url, popup);
        // The view asks again for the address the driver has just set; the driver has to recognise
        // it as the pop-up's and let it load.
        QVERIFY(m_driver->viewNavigationRequested(popup, true, Typed));
        QCOMPARE(engine.evaluate(QStringLiteral("n")).toInt(), 0);
    }

    void configReachesTheView()
    {
        WebViewConfig config;
        config.javaScriptEnabled = false;
        config.mediaRequiresUserAction = true;
        config.backgroundColor = Qt::red;
        m_driver->setConfig(config);
        // The red is ignored while the config says opaque; it reaches the view once that flag is
        // off.
        QCOMPARE(m_view->backgroundColor, QColor(Qt::white)); // opaque
        config.isOpaque = false;
        m_driver->setConfig(config);
        // The setting's name on the view differs in case from the config's field.
        QCOMPARE(m_view->settings.property("javascriptEnabled"), QVariant(false));
        QCOMPARE(m_view->settings.property("playbackRequiresUserGesture"), QVariant(true));
        QCOMPARE(m_view->backgroundColor, QColor(Qt::red));
        // The default lets pages play and run scripts, over white as in any browser.
        m_driver->setConfig(WebViewConfig());
        // Sent after the opposite values, so the defaults have to be written out and not merely
        // left alone.
        QCOMPARE(m_view->settings.property("javascriptEnabled"), QVariant(true));
        QCOMPARE(m_view->settings.property("playbackRequiresUserGesture"), QVariant(false));
        QCOMPARE(m_view->backgroundColor, QColor(Qt::white));
    }

private:
    // Members are destroyed in reverse order, so at the end the driver goes before the view it
    // points to.
    std::unique_ptr<FakeWebView> m_view;
    std::unique_ptr<WebViewDriver> m_driver;
};

QTEST_MAIN(TstWebViewDriver)
#include "tst_web_view_driver.moc"
