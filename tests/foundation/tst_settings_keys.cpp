/*
 * Checks that typed setting keys answer with their defaults on an untouched store, and that the
 * API key is kept apart from ordinary settings. Both tests go through accessors in keys and the
 * shared SettingsStore::appGroup(), so what one test does to the store is there for the next. Qt
 * Test runs the slots in declaration order, which lets the defaults test see the store before a
 * key has been used.
 */
#include "foundation/settings_keys.h"

#include <QStandardPaths>
#include <QTest>

using namespace quillora;

class TstSettingsKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Has to run before the store is first touched, so that standard paths lead to test locations
    // and not to the user's own data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void freshInstallReadsDefaults();
    void apiKeyIsSecretNotSetting();
};

void TstSettingsKeys::freshInstallReadsDefaults()
{
    SettingsStore &suite = SettingsStore::appGroup();
    // Must stay ahead of the first keys call below: the same lookup yields 1024 at the end of this
    // test, once the key exists and has registered its default.
    QVERIFY(suite.value(QStringLiteral("api_maxTokens")).isUndefined()); // no key made yet

    QCOMPARE(keys::firstUseCommands().value(), false);
    QCOMPARE(keys::enableSpeech().value(), false);
    QCOMPARE(keys::apiStreamMode().value(), true);
    QCOMPARE(keys::openAiApiKey().value(), std::nullopt);
    QCOMPARE(keys::openaiAppOrg().value(), std::nullopt);
    QCOMPARE(keys::openaiEmail().value(), std::nullopt);
    QCOMPARE(keys::openaiEmailMD5().value(), std::nullopt);
    QCOMPARE(keys::apiTemperature().value(), 0.6);
    QCOMPARE(keys::apiMaxTokens().value(), 1024);
    QCOMPARE(keys::presencePenalty().value(), 0.0);
    QCOMPARE(keys::defaultGPTModelName().value(), QStringLiteral("gpt-3.5-turbo"));
    QCOMPARE(keys::lastChineseVoice().value(), QStringLiteral("zh-CN-XiaoxiaoNeural"));
    QCOMPARE(keys::autoSpeakResponse().value(), false);
    QCOMPARE(keys::defaultContextNum().value(), 3);
    QCOMPARE(keys::defaultStops().value(),
        (QStringList {QStringLiteral("<|im_end|>"), QStringLiteral("\n\n\n")}));
    QCOMPARE(keys::priLang().value(), QStringLiteral("Chinese"));
    // Pins the length in UTF-16 units only, so any edit that changes the length of the default
    // text has to change this number too.
    QCOMPARE(keys::defaultSystemMessage().value().size(), 138);

    // Optional keys without a value have no entry, not even a registered one.
    for (const auto *name : {"openaiAppOrg", "openaiEmail", "openaiEmailMD5", "open_ai_api_key"})
        QVERIFY2(suite.value(QString::fromLatin1(name)).isUndefined(), name);
    // The suite answers registered defaults directly once a key exists.
    QCOMPARE(suite.value(QStringLiteral("api_maxTokens")).toInt(), 1024);
    // contains() looks at stored values only: value() has just answered 1024 from the registered
    // default, yet nothing was written.
    QVERIFY(!suite.contains(QStringLiteral("api_maxTokens")));
}

void TstSettingsKeys::apiKeyIsSecretNotSetting()
{
    keys::openAiApiKey().setValue(QStringLiteral("sk-test"));
    QCOMPARE(keys::openAiApiKey().value(), std::optional<QString>(QStringLiteral("sk-test")));
    // The value reads back through the key but must not turn up among the settings under its name.
    QVERIFY(!SettingsStore::appGroup().contains(QStringLiteral("open_ai_api_key")));
    // Setting nullopt clears the key, so the next read is nullopt again and not an empty string.
    keys::openAiApiKey().setValue(std::nullopt);
    QCOMPARE(keys::openAiApiKey().value(), std::nullopt);
}

QTEST_GUILESS_MAIN(TstSettingsKeys)
#include "tst_settings_keys.moc"
