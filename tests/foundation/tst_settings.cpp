#include "foundation/settings_key.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

class TstSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingEntryAnswersDefault();
    void wrongStoredTypeAnswersDefault_data();
    void wrongStoredTypeAnswersDefault();
    void writeNotifiesAndPersists();
    void optionalNothingRemovesEntry();
    void fileIsPrivate();

private:
    QTemporaryDir m_dir;
    QString file(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
};

void TstSettings::missingEntryAnswersDefault()
{
    SettingsStore store(file("defaults.json"));
    SettingsKey<int> maxTokens(QStringLiteral("api_maxTokens"), 1024, &store);
    QCOMPARE(maxTokens.value(), 1024);
    // The default is visible to a direct read, yet nothing is stored.
    QCOMPARE(store.value(QStringLiteral("api_maxTokens")).toInt(), 1024);
    QVERIFY(!store.contains(QStringLiteral("api_maxTokens")));
}

void TstSettings::wrongStoredTypeAnswersDefault_data()
{
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("text under an integer key") << QJsonValue(QStringLiteral("12")) << 1024;
    QTest::newRow("boolean under an integer key") << QJsonValue(true) << 1024;
    QTest::newRow("fraction under an integer key") << QJsonValue(3.5) << 1024;
    QTest::newRow("whole real number converts") << QJsonValue(12.0) << 12;
}

void TstSettings::wrongStoredTypeAnswersDefault()
{
    QFETCH(QJsonValue, stored);
    QFETCH(int, expected);
    SettingsStore store(file("types.json"));
    SettingsKey<int> key(QStringLiteral("api_maxTokens"), 1024, &store);
    store.setValue(key.name(), stored);
    QCOMPARE(key.value(), expected);
}

void TstSettings::writeNotifiesAndPersists()
{
    const QString path = file("persist.json");
    {
        SettingsStore store(path);
        SettingsKey<double> temperature(QStringLiteral("api_temperature"), 0.6, &store);
        QSignalSpy spy(&store, &SettingsStore::changed);
        temperature.setValue(0.9);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("api_temperature"));
    }
    SettingsStore reopened(path);
    SettingsKey<double> temperature(QStringLiteral("api_temperature"), 0.6, &reopened);
    QCOMPARE(temperature.value(), 0.9);
}

void TstSettings::optionalNothingRemovesEntry()
{
    SettingsStore store(file("optional.json"));
    SettingsKey<std::optional<QString>> org(QStringLiteral("openaiAppOrg"), std::nullopt, &store);
    QCOMPARE(org.value(), std::nullopt);
    org.setValue(QStringLiteral("org-1"));
    QCOMPARE(org.value(), std::optional<QString>(QStringLiteral("org-1")));
    org.setValue(std::nullopt);
    QVERIFY(!store.contains(org.name()));
    QCOMPARE(org.value(), std::nullopt);
}

void TstSettings::fileIsPrivate()
{
    SettingsStore store(file("mode.json"));
    SettingsKey<bool> speech(QStringLiteral("enableSpeech"), false, &store);
    speech.setValue(true);
    QCOMPARE(QFile::permissions(store.filePath()),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                 | QFileDevice::WriteUser);
}

QTEST_GUILESS_MAIN(TstSettings)
#include "tst_settings.moc"
