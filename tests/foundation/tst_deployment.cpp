/*
 * Checks how Deployment collects its values and derives addresses from them. load() begins with
 * compiled-in values, lays deployment.json from the config folder over them and then the file
 * named by QUILLORA_DEPLOYMENT, one member at a time; a file that cannot be used leaves the layers
 * below as they were. deriveAddresses() then turns hosts into server, login, profile and policy
 * addresses and reduces the login host to the bare name that the sign-in cookie needs. The config
 * file and the environment variable outlast a test function, so cleanup takes both away after each
 * function or data row.
 */
#include "foundation/deployment.h"
#include "foundation/settings_store.h"
#include "support/hostile_files.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

// Makes the enum usable as a column type in the data table. The macro has to stand outside the
// namespaces, with the full name, and before the first use of the column.
Q_DECLARE_METATYPE(quillora::test::HostileFile)

class TstDeployment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void builtInValuesAreEmpty();
    void layersOverrideInOrder();
    void addressesFollowFromHosts();
    void profilePageFollowsTheLoginPage_data();
    void profilePageFollowsTheLoginPage();
    void hostsWrittenWithTheirScheme_data();
    void hostsWrittenWithTheirScheme();
    void cookieHostFollowsTheLoginAddress_data();
    void cookieHostFollowsTheLoginAddress();
    void badMembersAndFilesAreIgnored_data();
    void badMembersAndFilesAreIgnored();
    void unusableFilesAreRefusedAtOnce_data();
    void unusableFilesAreRefusedAtOnce();

private:
    void writeJson(const QString &path, const QByteArray &json) const;
    QTemporaryDir m_dir;
    QString m_configFile;
};

// The parent folder is made first because opening a file for writing does not create it. Leaving
// the function closes and flushes the file, so a load() that follows sees the whole text.
void TstDeployment::writeJson(const QString &path, const QByteArray &json) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(json);
}

void TstDeployment::initTestCase()
{
    // Test mode has to be on before the config folder is asked for. Otherwise m_configFile could
    // name the user's real file, which the tests overwrite and cleanup deletes.
    QStandardPaths::setTestModeEnabled(true);
    m_configFile = SettingsStore::configFolder() + QStringLiteral("/deployment.json");
}

void TstDeployment::cleanup()
{
    QFile::remove(m_configFile);
    qunsetenv("QUILLORA_DEPLOYMENT");
}

void TstDeployment::builtInValuesAreEmpty()
{
    // No host, key or secret ships in the binary.
    const Deployment d = Deployment::load();
    QVERIFY(d.apiRelayHost.isEmpty());
    QVERIFY(d.serverBaseUrl.isEmpty());
    QVERIFY(d.loginUrl.isEmpty());
    QVERIFY(d.storeIdentifier.isEmpty());
    QVERIFY(d.analyticsAppSecret.isEmpty());
    QVERIFY(d.speechKey.isEmpty());
    QVERIFY(d.serpApiKey.isEmpty());
    // Unlike the values above, the region has a built-in default.
    QCOMPARE(d.speechRegion, QStringLiteral("eastus"));
}

void TstDeployment::layersOverrideInOrder()
{
    // The members are spread so that the four cases can be told apart: loginHost stands in the
    // lower file, speechKey in the upper, storeIdentifier in both and speechRegion in neither.
    writeJson(m_configFile, R"({"loginHost":"login.example.test","storeIdentifier":"1234567890"})");
    const QString envFile = m_dir.filePath(QStringLiteral("env.json"));
    writeJson(envFile, R"({"storeIdentifier":"0987654321","speechKey":"k"})");
    qputenv("QUILLORA_DEPLOYMENT", envFile.toLocal8Bit());

    const Deployment d = Deployment::load();
    QCOMPARE(d.loginHost, QStringLiteral("login.example.test")); // config folder only
    QCOMPARE(d.storeIdentifier, QStringLiteral("0987654321")); // environment wins
    QCOMPARE(d.speechKey, QStringLiteral("k"));
    QCOMPARE(d.speechRegion, QStringLiteral("eastus")); // compiled-in stays

    // load() returns a separate value, while reload() refreshes the shared one that current()
    // hands out.
    Deployment::reload();
    QCOMPARE(Deployment::current().storeIdentifier, QStringLiteral("0987654321"));
    Deployment other;
    other.storeIdentifier = QStringLiteral("1");
    // This replaces the shared value for the rest of the process. The other tests here use load()
    // or objects of their own, so they do not see it.
    Deployment::setCurrentForTesting(other);
    QCOMPARE(Deployment::current().storeIdentifier, QStringLiteral("1"));
}

void TstDeployment::addressesFollowFromHosts()
{
    Deployment d;
    d.apiRelayHost = QStringLiteral("api.example.test");
    d.loginHost = QStringLiteral("login.example.test");
    d.staticWebHost = QStringLiteral("www.example.test");
    // The hosts must be set before this call, since the addresses are worked out from what the
    // object holds at that moment.
    d.deriveAddresses();
    QCOMPARE(d.serverBaseUrl, QStringLiteral("https://api.example.test"));
    QCOMPARE(d.loginUrl, QStringLiteral("https://login.example.test"));
    QCOMPARE(d.profileUrl, QStringLiteral("https://login.example.test/profile"));
    QCOMPARE(d.privacyPolicyUrl,
        QStringLiteral("https://www.example.test/quillora/Privacy%20Policy.html"));
    // The four Chinese characters of the page name are percent-encoded as UTF-8, three bytes for
    // each.
    QCOMPARE(d.termsOfUseUrl,
        QStringLiteral("https://www.example.test/quillora/"
                       "Quillora%20%E4%BD%BF%E7%94%A8%E6%9D%A1%E6%AC%BE.html"));

    // An address given outright is kept.
    Deployment given;
    given.loginHost = QStringLiteral("login.example.test");
    given.loginUrl = QStringLiteral("https://login.example.test/signin");
    given.deriveAddresses();
    QCOMPARE(given.loginUrl, QStringLiteral("https://login.example.test/signin"));
    // The profile page is built on the login address and not on the host, so the path /signin
    // stays in it.
    QCOMPARE(given.profileUrl, QStringLiteral("https://login.example.test/signin/profile"));
}

void TstDeployment::profilePageFollowsTheLoginPage_data()
{
    QTest::addColumn<QString>("loginUrl");
    QTest::addColumn<QString>("profileUrl");
    QTest::newRow("site root") << "https://login.example.test"
                               << "https://login.example.test/profile";
    // The page is joined with a single slash: an address that already ends in one does not get
    // "//profile".
    QTest::newRow("site root with a slash") << "https://login.example.test/"
                                            << "https://login.example.test/profile";
    QTest::newRow("page with a slash") << "https://login.example.test/signin/"
                                       << "https://login.example.test/signin/profile";
}

void TstDeployment::profilePageFollowsTheLoginPage()
{
    QFETCH(QString, loginUrl);
    QFETCH(QString, profileUrl);
    Deployment d;
    d.loginUrl = loginUrl;
    d.deriveAddresses();
    // The login address keeps its own closing slash; just the derived page is tidied.
    QCOMPARE(d.loginUrl, loginUrl);
    QCOMPARE(d.profileUrl, profileUrl);
}

void TstDeployment::hostsWrittenWithTheirScheme_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("address"); // empty: refused, nothing derived

    QTest::newRow("https") << "https://api.example.test"
                           << "https://api.example.test";
    // The port is kept and the closing slash dropped, so paths can be appended to the result.
    QTest::newRow("https with port and slash") << "https://api.example.test:8443/"
                                               << "https://api.example.test:8443";
    // Without a scheme, https is assumed.
    QTest::newRow("host and port") << "api.example.test:8443"
                                   << "https://api.example.test:8443";
    // Plain http is turned down for another machine but accepted for the loopback address in the
    // next row.
    QTest::newRow("http to another machine") << "http://api.example.test"
                                             << "";
    QTest::newRow("http on this machine") << "http://127.0.0.1:8080"
                                          << "http://127.0.0.1:8080";
    // A host must not carry a path. It is refused as a whole; the path is not cut off to rescue
    // the rest.
    QTest::newRow("with a path") << "https://api.example.test/x"
                                 << "";
}

void TstDeployment::hostsWrittenWithTheirScheme()
{
    QFETCH(QString, host);
    QFETCH(QString, address);
    Deployment d;
    // The same text goes into both members to show that the relay and the login host follow one
    // rule.
    d.apiRelayHost = host;
    d.loginHost = host;
    d.deriveAddresses();
    QCOMPARE(d.serverBaseUrl, address);
    QCOMPARE(d.loginUrl, address);
}

void TstDeployment::cookieHostFollowsTheLoginAddress_data()
{
    QTest::addColumn<QString>("loginHost");
    QTest::addColumn<QString>("loginUrl");
    QTest::addColumn<QString>("cookieHost"); // empty: no sign-in cookie

    QTest::newRow("bare host") << "login.example.test"
                               << ""
                               << "login.example.test";
    QTest::newRow("host with its scheme") << "https://login.example.test"
                                          << ""
                                          << "login.example.test";
    // The scheme, port and slash are removed and the name is put in lower case, leaving what a
    // cookie's domain can be compared with.
    QTest::newRow("host with scheme, port and slash") << "https://Login.Example.test:8443/"
                                                      << ""
                                                      << "login.example.test";
    QTest::newRow("host and port") << "login.example.test:8443"
                                   << ""
                                   << "login.example.test";
    // With no host given, the name is taken from the login page.
    QTest::newRow("only the login page") << ""
                                         << "https://login.example.test/signin"
                                         << "login.example.test";
    QTest::newRow("only a local login page") << ""
                                             << "http://127.0.0.1:8081/"
                                             << "127.0.0.1";
    // When both are given and differ, the host that was named wins over the one in the page's
    // address.
    QTest::newRow("host named beside the page") << "https://id.example.test"
                                                << "https://login.example.test"
                                                << "id.example.test";
    // A refused host is cleared, not left as written, so it yields no cookie name either.
    QTest::newRow("refused host") << "http://login.example.test"
                                  << ""
                                  << "";
    QTest::newRow("neither") << ""
                             << ""
                             << "";
}

void TstDeployment::cookieHostFollowsTheLoginAddress()
{
    QFETCH(QString, loginHost);
    QFETCH(QString, loginUrl);
    QFETCH(QString, cookieHost);
    Deployment d;
    d.loginHost = loginHost;
    d.loginUrl = loginUrl;
    d.deriveAddresses();
    // The call rewrites loginHost in place. Whoever needs the port afterwards finds it in
    // loginUrl, not here.
    QCOMPARE(d.loginHost, cookieHost);
}

void TstDeployment::badMembersAndFilesAreIgnored_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expectedHost");
    // A member of the wrong type is skipped by itself; 42 is not turned into text.
    QTest::newRow("number in place of text keeps the layer below")
        << QByteArray(R"({"loginHost":42})") << QStringLiteral("base.example.test");
    QTest::newRow("not JSON is ignored whole")
        << QByteArray("{loginHost:") << QStringLiteral("base.example.test");
    // This is valid JSON, but the top level has to be an object.
    QTest::newRow("an array is ignored")
        << QByteArray(R"(["x"])") << QStringLiteral("base.example.test");
    // In the raw string, \n reaches the JSON parser as an escape, so the value has a space in
    // front and a line break behind. Both are trimmed.
    QTest::newRow("text is trimmed") << QByteArray(R"({"loginHost":" other.example.test\n"})")
                                     << QStringLiteral("other.example.test");
}

void TstDeployment::badMembersAndFilesAreIgnored()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expectedHost);
    // A good value goes into the lower layer and the row's text into the upper one, so a rejected
    // upper file shows as the base host.
    writeJson(m_configFile, R"({"loginHost":"base.example.test"})");
    const QString envFile = m_dir.filePath(QStringLiteral("bad.json"));
    writeJson(envFile, json);
    qputenv("QUILLORA_DEPLOYMENT", envFile.toLocal8Bit());
    QCOMPARE(Deployment::load().loginHost, expectedHost);
}

void TstDeployment::unusableFilesAreRefusedAtOnce_data()
{
    QTest::addColumn<test::HostileFile>("kind");
    QTest::addColumn<bool>("inConfigFolder");
    // Three kinds of file in two places give six rows, so both layers are shown to refuse them.
    for (bool inConfig : {true, false}) {
        const char *where = inConfig ? "config folder" : "environment";
        QTest::addRow("%s: fifo", where) << test::HostileFile::Fifo << inConfig;
        QTest::addRow("%s: link to /dev/zero", where) << test::HostileFile::DevZero << inConfig;
        QTest::addRow("%s: oversized", where) << test::HostileFile::Oversized << inConfig;
    }
}

// Reading these files without a check could hang instead of failing: opening a fifo blocks until a
// writer comes, and /dev/zero has no end.
void TstDeployment::unusableFilesAreRefusedAtOnce()
{
    QFETCH(test::HostileFile, kind);
    QFETCH(bool, inConfigFolder);
    // The row's tag becomes part of the file name, so rows do not meet each other's files. Its
    // slashes would otherwise be taken for folders: "environment: link to /dev/zero" becomes
    // "hostile-environment-link-to-_dev_zero.json".
    const QString envFile = m_dir.filePath(QStringLiteral("hostile-%1.json")
                                               .arg(QTest::currentDataTag())
                                               .replace(u' ', u'-')
                                               .replace(u'/', u'_')
                                               .remove(u':'));
    if (inConfigFolder) {
        // The hostile file takes the place of the config file itself, so its folder has to exist
        // first.
        QDir().mkpath(QFileInfo(m_configFile).absolutePath());
        QVERIFY(test::makeHostileFile(kind, m_configFile));
    } else {
        // A good lower layer makes it visible that the refused upper file did not disturb it.
        writeJson(m_configFile, R"({"loginHost":"base.example.test"})");
        QVERIFY(test::makeHostileFile(kind, envFile));
        qputenv("QUILLORA_DEPLOYMENT", envFile.toLocal8Bit());
    }
    // The refusal must be logged in both places; QTest fails the row if this warning does not
    // appear.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("deployment file not read, ignored")));
    // The layers below stay; the refused file adds nothing.
    QCOMPARE(Deployment::load().loginHost,
        inConfigFolder ? QString() : QStringLiteral("base.example.test"));
}

QTEST_GUILESS_MAIN(TstDeployment)
#include "tst_deployment.moc"
