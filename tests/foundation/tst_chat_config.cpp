/*
 * Checks the process-wide state behind ChatConfig: the shared model client, the avatar address and
 * the speech settings. Before each test function or data row, init clears that state and the saved
 * keys, then installs a factory that counts its calls and returns a FakeClient. The tests change
 * settings through keys:: and look at the configuration the current client was built with, or at
 * the count, to see whether a change replaced it. The avatar tests set the signed-in source and
 * the e-mail first and then compare the address that results.
 */
#include "foundation/chat_config.h"
#include "foundation/settings_keys.h"

#include <QCryptographicHash>
#include <QStandardPaths>
#include <QTest>

using namespace quillora;

namespace {

// Keeps the configuration it was built with and has no way to change it, so a new setting showing
// up in configuration() proves that a new client was made.
class FakeClient : public ModelClient
{
public:
    explicit FakeClient(ModelClientConfiguration c)
        : m_c(std::move(c))
    {
    }
    ModelClientConfiguration configuration() const override { return m_c; }

private:
    ModelClientConfiguration m_c;
};

} // namespace

class TstChatConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode moves the standard locations to separate folders, away from the user's own
    // settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void clientFromSettings();
    void requestInFlightKeepsOldClient();
    void keyAndOrganisationRebuildRelayModeDoesNot();
    void avatar_data();
    void avatar();
    void emailDigestFollowsCurrentEmail();
    void md5AndTokenAvatar();
    void speechSettingsFromDeployment();

private:
    int m_made = 0;
};

void TstChatConfig::init()
{
    ChatConfig::resetForTesting();
    // nullopt takes the value away, which differs from saving an empty text; the avatar rows rely
    // on that difference.
    keys::openAiApiKey().setValue(std::nullopt);
    keys::openaiAppOrg().setValue(std::nullopt);
    keys::openaiEmail().setValue(std::nullopt);
    keys::openaiEmailMD5().setValue(std::nullopt);
    m_made = 0;
    ChatConfig::setModelClientFactory(
        [this](QNetworkAccessManager &, const ModelClientConfiguration &c) {
            ++m_made;
            return std::make_shared<FakeClient>(c);
        });
    // Counting starts over here, so a client made while the factory was being installed would not
    // be counted.
    m_made = 0;
}

void TstChatConfig::clientFromSettings()
{
    // Builds the client anew from the cleared keys and the counting factory, so the checks below
    // do not depend on when the first client is made.
    ChatConfig::rebuildModelClient();
    ModelClientConfiguration c = ChatConfig::sharedModelClient()->configuration();
    QCOMPARE(c.apiKey, QString()); // no key saved: the empty text
    // A missing organisation stays nullopt, whereas a missing key turns into an empty text.
    QCOMPARE(c.organization, std::nullopt);
    QCOMPARE(c.azureKey, QString());

    keys::openAiApiKey().setValue(QStringLiteral("sk-1"));
    keys::openaiAppOrg().setValue(QStringLiteral("org-1"));
    // No explicit rebuild this time: saving the two settings must already have replaced the shared
    // client.
    c = ChatConfig::sharedModelClient()->configuration();
    QCOMPARE(c.apiKey, QStringLiteral("sk-1"));
    QCOMPARE(c.organization, std::optional<QString>(QStringLiteral("org-1")));
    QVERIFY(ChatConfig::sharedModelClientAs<FakeClient>());
}

void TstChatConfig::requestInFlightKeepsOldClient()
{
    keys::openAiApiKey().setValue(QStringLiteral("sk-old"));
    std::shared_ptr<ModelClient> inFlight = ChatConfig::sharedModelClient();
    // The weak pointer does not keep the client alive. It can expire at the end only if ChatConfig
    // gave up its own reference when the key changed.
    std::weak_ptr<ModelClient> watch = inFlight;
    keys::openAiApiKey().setValue(QStringLiteral("sk-new"));
    // The request that took the old client still has it, whole.
    QCOMPARE(inFlight->configuration().apiKey, QStringLiteral("sk-old"));
    QCOMPARE(ChatConfig::sharedModelClient()->configuration().apiKey, QStringLiteral("sk-new"));
    inFlight.reset();
    QVERIFY(watch.expired()); // and lets go of it when it ends
}

void TstChatConfig::keyAndOrganisationRebuildRelayModeDoesNot()
{
    (void)ChatConfig::sharedModelClient();
    // The client is asked for first, so one made on first use is already part of the baseline.
    const int before = m_made;
    keys::openaiAppOrg().setValue(QStringLiteral("org-2"));
    // The count rises without the client being asked for again, so the rebuild happens while the
    // setting is saved. From a baseline of 1, the organisation gives 2 and the key 3, and the two
    // settings after them leave it at 3.
    QCOMPARE(m_made, before + 1);
    keys::openAiApiKey().setValue(QStringLiteral("sk-2"));
    QCOMPARE(m_made, before + 2);
    SettingsKey<bool>(QStringLiteral("use_azure_api"), true).setValue(false);
    keys::apiTemperature().setValue(0.9);
    QCOMPARE(m_made, before + 2);
}

void TstChatConfig::avatar_data()
{
    QTest::addColumn<std::optional<QString>>("signedIn");
    QTest::addColumn<std::optional<QString>>("email");
    QTest::addColumn<QString>("expected");
    const auto none = std::optional<QString>();
    QTest::newRow("signed-in avatar first")
        << std::optional<QString>(QStringLiteral("https://img.example.test/a.png"))
        << std::optional<QString>(QStringLiteral("a@example.test"))
        << QStringLiteral("https://img.example.test/a.png");
    // A present but empty avatar still counts as an answer from the signed-in source, so the
    // e-mail is not consulted.
    QTest::newRow("empty signed-in avatar is kept")
        << std::optional<QString>(QString())
        << std::optional<QString>(QStringLiteral("a@example.test")) << QString();
    QTest::newRow("gravatar of the e-mail")
        << none << std::optional<QString>(QStringLiteral("a@example.test"))
        << QStringLiteral("https://www.gravatar.com/avatar/")
            + md5Hex(QStringLiteral("a@example.test"));
    // An empty e-mail is hashed like another text, giving the MD5 of zero bytes; the fallback
    // image is for a missing e-mail.
    QTest::newRow("empty e-mail still has a digest")
        << none << std::optional<QString>(QString())
        << QStringLiteral("https://www.gravatar.com/avatar/d41d8cd98f00b204e9800998ecf8427e");
    // The last resort is the name of a bundled image, not a web address.
    QTest::newRow("nothing known") << none << none << QStringLiteral("quillora_icon");
}

void TstChatConfig::avatar()
{
    QFETCH(std::optional<QString>, signedIn);
    QFETCH(std::optional<QString>, email);
    QFETCH(QString, expected);
    // The value is captured by copy because ChatConfig may still hold the source after this
    // function has returned.
    ChatConfig::setSignedInAvatarSource([signedIn] { return signedIn; });
    keys::openaiEmail().setValue(email);
    QCOMPARE(ChatConfig::avatarURL(), expected);
}

void TstChatConfig::emailDigestFollowsCurrentEmail()
{
    keys::openaiEmail().setValue(QStringLiteral("first@example.test"));
    QVERIFY(ChatConfig::avatarURL().endsWith(md5Hex(QStringLiteral("first@example.test"))));
    keys::openaiEmail().setValue(QStringLiteral("second@example.test"));
    // The cached digest of the old address is not used.
    QVERIFY(ChatConfig::avatarURL().endsWith(md5Hex(QStringLiteral("second@example.test"))));
    // The stored digest must have been brought up to date too; init cleared it and this test does
    // not write it.
    QCOMPARE(keys::openaiEmailMD5().value(),
        std::optional<QString>(md5Hex(QStringLiteral("second@example.test"))));
}

void TstChatConfig::md5AndTokenAvatar()
{
    QCOMPARE(md5Hex(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    // Text outside ASCII shows that the digest is taken over the UTF-8 bytes, here six for two
    // characters.
    QCOMPARE(md5Hex(QStringLiteral("洛禾")),
        QString::fromLatin1(
            QCryptographicHash::hash(QStringLiteral("洛禾").toUtf8(), QCryptographicHash::Md5)
                .toHex()));
    QVERIFY(
        ChatConfig::tokenAvatarURL(QStringLiteral("bot-1"), 60).isEmpty()); // no host configured
    ChatConfig::setTokenAvatarHost(QStringLiteral("avatars.example.test"));
    const QUrl url = ChatConfig::tokenAvatarURL(QStringLiteral("bot-1"), 60);
    // The token appears in the address as its digest, and a whole size keeps one decimal, so 60 is
    // written as 60.0.
    QCOMPARE(url.toString(),
        QStringLiteral("https://avatars.example.test/token/") + md5Hex(QStringLiteral("bot-1"))
            + QStringLiteral("?s=60.0"));
    QVERIFY(ChatConfig::tokenAvatarURL(QStringLiteral("x"), 60.5)
                .toString()
                .endsWith(QStringLiteral("?s=60.5")));
}

void TstChatConfig::speechSettingsFromDeployment()
{
    QCOMPARE(ChatConfig::speechRegion(), QStringLiteral("eastus"));
    QVERIFY(ChatConfig::speechSubscriptionKey().isEmpty()); // no key in the build
    // A region set at run time takes the place of the default on the next read.
    ChatConfig::setSpeechRegion(QStringLiteral("westeurope"));
    QCOMPARE(ChatConfig::speechRegion(), QStringLiteral("westeurope"));
    QCOMPARE(ChatConfig::assistantAvatarName(), QStringLiteral("openai"));
    QCOMPARE(ChatConfig::chatAccentColor(), QColor(254, 93, 35));
}

QTEST_GUILESS_MAIN(TstChatConfig)
#include "tst_chat_config.moc"
