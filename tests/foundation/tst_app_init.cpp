/*
 * Checks that start-up through AppInit::configure() runs its steps in a fixed order and fills the
 * static values of AppEnviroment from a Deployment. The steps that belong to other modules are
 * callbacks in AppInitHooks, so the tests pass lambdas that record what they receive.
 * AppEnviroment is shared by the whole process and is therefore reset before each test. The last
 * tests keep the URL pre-handlers that were handed over, to count them and call one.
 */
#include "foundation/app_enviroment.h"
#include "foundation/app_init.h"
#include "foundation/bot_file_opener.h"

#include <QStandardPaths>
#include <QTest>

using namespace quillora;

class TstAppInit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Without this reset the test for empty values would see whatever an earlier configure() had
    // left behind.
    void init() { AppEnviroment::resetForTesting(); }
    void valuesAreEmptyBeforeStartUp();
    void runsStepsInOrder();
    void fillsStaticConfiguration();
    void secondRunLeavesOnePreHandler();
    void installedPreHandlerPassesOtherUrls();

private:
    static Deployment deployment();
};

Deployment TstAppInit::deployment()
{
    Deployment d;
    d.apiRelayHost = QStringLiteral("api.example.test");
    d.loginHost = QStringLiteral("login.example.test");
    d.staticWebHost = QStringLiteral("www.example.test");
    d.storeIdentifier = QStringLiteral("1234567890");
    // Only its length of 36 is checked later, in the reporting step and in the static
    // configuration.
    d.analyticsAppSecret = QStringLiteral("00000000-0000-0000-0000-000000000000");
    d.deriveAddresses();
    return d;
}

void TstAppInit::valuesAreEmptyBeforeStartUp()
{
    QVERIFY(AppEnviroment::appGroup().isEmpty());
    QVERIFY(AppEnviroment::mainAppBundleID().isEmpty());
    QVERIFY(AppEnviroment::avaliableSchemes().isEmpty());
    QVERIFY(!AppEnviroment::distrubuteByCustomWeb());
    // The key names hold their texts from the start.
    QCOMPARE(AppEnviroment::defaultsCurrentUserKey(), QStringLiteral("currentMainQuilloraUser"));
    QCOMPARE(AppEnviroment::defaultsCurrentUserToken(), QStringLiteral("currentQuilloraUserToken"));
    QCOMPARE(AppEnviroment::defaultsExtraSetting(), QStringLiteral("currentExtraSetting"));
    QCOMPARE(
        AppEnviroment::defaultsAppIsFirstInstalledKey(), QStringLiteral("AppIsFirstInstalled"));
    // Before start-up the build counts as a release build and not as a ToB one, so code that runs
    // early gets these answers.
    QVERIFY(!AppEnviroment::isToB());
    QCOMPARE(AppEnviroment::buildMode(), AppEnviroment::BuildeMode::release);
}

void TstAppInit::runsStepsInOrder()
{
    // Each hook notes its step and what the static configuration held at that moment.
    QStringList steps;
    AppInitHooks hooks;
    // The hook receives the complete list, so its size is all that needs noting.
    hooks.setUrlPreHandlers = [&](QList<AppInitHooks::UrlPreHandler> handlers) {
        steps << QStringLiteral("pre-handlers:%1").arg(handlers.size());
    };
    hooks.setAccentColor = [&](const QColor &c) { steps << QStringLiteral("accent:") + c.name(); };
    // The group is added to show the moment of the call: it is still empty here, but filled by the
    // time the account hook runs.
    hooks.setServerBaseUrl = [&](const QString &url) {
        steps << QStringLiteral("server:") + url + QStringLiteral(" group:")
                + AppEnviroment::appGroup();
    };
    hooks.setAccountAddresses
        = [&](const QString &host, const QString &login, const QString &profile) {
              // The privacy address is noted as well, because it is filled later than the group;
              // the expected text ends with an empty privacy value.
              steps << QStringLiteral("account:%1 %2 %3 group:%4 privacy:%5")
                           .arg(host, login, profile, AppEnviroment::appGroup(),
                               AppEnviroment::appPrivacyPolicy());
          };
    hooks.configureUpdateCheck = [&](const QString &appleID, const QString &group, bool byWeb) {
        // The flag needs its own arg() call, since the form with several arguments takes only
        // strings. A true value is written as 1.
        steps << QStringLiteral("updates:%1 %2 custom-web:%3").arg(appleID, group).arg(byWeb);
    };
    hooks.startReporting = [&](const QString &secret) {
        steps << QStringLiteral("reporting:%1").arg(secret.size());
    };
    BotFileOpener opener;
    AppInit::configure(hooks, &opener, deployment());

    const QStringList expected {
        QStringLiteral("pre-handlers:1"),
        QStringLiteral("accent:#fe5d23"),
        QStringLiteral("server:https://api.example.test group:"), // before the static configuration
        QStringLiteral(
            "account:login.example.test https://login.example.test "
            "https://login.example.test/profile "
            "group:group.com.morvendale.Quillora privacy:"), // after it, before the policy pages
        QStringLiteral("updates:1234567890 group.com.morvendale.Quillora custom-web:1"),
        QStringLiteral("reporting:36"),
    };
    // One comparison of the whole list catches a missing, repeated or misplaced step, and also a
    // value that was set too early or too late.
    QCOMPARE(steps, expected);
}

void TstAppInit::fillsStaticConfiguration()
{
    BotFileOpener opener;
    // No hook is set here, so this also shows that configure() copes with empty callbacks.
    AppInit::configure({}, &opener, deployment());
    QCOMPARE(AppEnviroment::appName(), QStringLiteral("洛禾"));
    QCOMPARE(AppEnviroment::appEnName(), QStringLiteral("Quillora"));
    QCOMPARE(AppEnviroment::mainAppBundleID(), QStringLiteral("com.morvendale.Quillora"));
    QCOMPARE(AppEnviroment::appGroup(), QStringLiteral("group.com.morvendale.Quillora"));
    QCOMPARE(AppEnviroment::appiCloudContainer(), QStringLiteral("iCloud.com.morvendale.Quillora"));
    QCOMPARE(AppEnviroment::avaliableSchemes(),
        (QStringList {QStringLiteral("quillora"), QStringLiteral("https")}));
    QCOMPARE(AppEnviroment::appleID(), QStringLiteral("1234567890"));
    QCOMPARE(AppEnviroment::appPrivacyPolicy(),
        QStringLiteral("https://www.example.test/quillora/Privacy%20Policy.html"));
    // The file name is expected in percent-encoded form, with its spaces and Chinese characters
    // already escaped.
    QCOMPARE(AppEnviroment::appUsagePolicy(),
        QStringLiteral("https://www.example.test/quillora/"
                       "Quillora%20%E4%BD%BF%E7%94%A8%E6%9D%A1%E6%AC%BE.html"));
    QVERIFY(AppEnviroment::distrubuteByCustomWeb());
    QCOMPARE(AppEnviroment::analyticsAppSecret().size(), 36);
    // These three stay empty even after start-up, so code that uses them must be ready for empty
    // text.
    QVERIFY(AppEnviroment::appHowToUse().isEmpty());
    QVERIFY(AppEnviroment::appQRCode().isEmpty());
    QVERIFY(AppEnviroment::pushServiceAppID().isEmpty());
}

void TstAppInit::secondRunLeavesOnePreHandler()
{
    QList<AppInitHooks::UrlPreHandler> installed; // stands for the account module's list
    AppInitHooks hooks;
    // The hook replaces the list instead of adding to it. After two runs a size of 1 means that
    // the second run handed over a fresh list of one handler, not a growing one.
    hooks.setUrlPreHandlers
        = [&](QList<AppInitHooks::UrlPreHandler> handlers) { installed = std::move(handlers); };
    BotFileOpener opener;
    AppInit::configure(hooks, &opener, deployment());
    AppInit::configure(hooks, &opener, deployment());
    QCOMPARE(installed.size(), 1);
}

void TstAppInit::installedPreHandlerPassesOtherUrls()
{
    QList<AppInitHooks::UrlPreHandler> installed;
    AppInitHooks hooks;
    hooks.setUrlPreHandlers
        = [&](QList<AppInitHooks::UrlPreHandler> handlers) { installed = std::move(handlers); };
    // configure() gets only the address of the opener, so the opener has to stay in scope while
    // the handler is called.
    BotFileOpener opener;
    AppInit::configure(hooks, &opener, deployment());
    // True means that the handler leaves the URL to others, as with this login link. For a local
    // .gpt file it returns false.
    QVERIFY(installed.first()(QUrl(QStringLiteral("quillora://login?token=x"))));
    QVERIFY(!installed.first()(QUrl::fromLocalFile(QStringLiteral("/tmp/none.gpt"))));
}

QTEST_GUILESS_MAIN(TstAppInit)
#include "tst_app_init.moc"
