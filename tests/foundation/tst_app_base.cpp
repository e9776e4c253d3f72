/*
 * Checks the version and credit texts, the stored environment and developer mode switches, and the
 * comparison of version numbers. The version tests put made-up application info in place through
 * setInfoForTesting(), which is shared by the whole process, so each sets what it needs. The
 * switch tests write raw values into the standard settings store and read them through the shared
 * EnviromentDevMode, or go the other way and read the file back. cleanup() removes both keys after
 * each test, so that no switch carries over into the next one.
 */
#include "foundation/app_base.h"
#include "foundation/settings_store.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace quillora;

class TstAppBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt's test mode moves the standard paths away from the user's own files. It has to be on
    // before a test first opens the settings store.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup();
    void versionText_data();
    void versionText();
    void creditTextLines();
    void storedEnvironmentReads_data();
    void storedEnvironmentReads();
    void writingAsksForRestartAndKeepsRunning();
    void currentVersionNewer_data();
    void currentVersionNewer();
};

// The keys must be spelled exactly as the code under test stores them, EnviromentKey included;
// under another spelling the old values would stay.
void TstAppBase::cleanup()
{
    SettingsStore::standard().remove(QStringLiteral("EnviromentKey"));
    SettingsStore::standard().remove(QStringLiteral("DeveloperModeKey"));
}

void TstAppBase::versionText_data()
{
    QTest::addColumn<std::optional<QString>>("shortVersion");
    QTest::addColumn<std::optional<QString>>("build");
    QTest::addColumn<QString>("expected");
    QTest::newRow("both") << std::optional<QString>(QStringLiteral("1.4.2"))
                          << std::optional<QString>(QStringLiteral("87"))
                          << QStringLiteral("Version 1.4.2 (87)");
    // Missing parts become empty text while the fixed characters stay, which leaves two spaces
    // before the empty brackets.
    QTest::newRow("nothing known")
        << std::optional<QString>() << std::optional<QString>() << QStringLiteral("Version  ()");
}

void TstAppBase::versionText()
{
    QFETCH(std::optional<QString>, shortVersion);
    QFETCH(std::optional<QString>, build);
    QFETCH(QString, expected);
    AppBase::setInfoForTesting({shortVersion, build, std::nullopt});
    QCOMPARE(AppBase::versionText(), expected);
}

void TstAppBase::creditTextLines()
{
    AppBase::setInfoForTesting({QStringLiteral("1.0"), QStringLiteral("3"), std::nullopt});
    QStringList lines = AppBase::creditText().split(QLatin1Char('\n'));
    // With neither switch stored there are just two lines. Each switch then adds one of its own,
    // which makes four below.
    QCOMPARE(lines, (QStringList {QStringLiteral("Version 1.0 (3)"), AppBase::makerLine()}));

    SettingsStore::standard().setValue(QStringLiteral("DeveloperModeKey"), true);
    SettingsStore::standard().setValue(QStringLiteral("EnviromentKey"), QStringLiteral("debug"));
    lines = AppBase::creditText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[2], QStringLiteral("开发者模式")); // developer mode first
    QCOMPARE(lines[3], QStringLiteral("调试环境"));
}

void TstAppBase::storedEnvironmentReads_data()
{
    QTest::addColumn<QJsonValue>("environment");
    QTest::addColumn<QJsonValue>("developer");
    QTest::addColumn<UIEnvironmentType>("expectedEnvironment");
    QTest::addColumn<bool>("expectedDeveloper");
    QTest::newRow("nothing stored")
        << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Undefined)
        << UIEnvironmentType::release << false;
    QTest::newRow("debug and on") << QJsonValue(QStringLiteral("debug")) << QJsonValue(true)
                                  << UIEnvironmentType::debug << true;
    // Two near misses in one row: the match on debug is case-sensitive, and the number 1 does not
    // count as true.
    QTest::newRow("capital letter is not debug")
        << QJsonValue(QStringLiteral("Debug")) << QJsonValue(1) << UIEnvironmentType::release
        << false;
    QTest::newRow("not text, not a boolean") << QJsonValue(1) << QJsonValue(QStringLiteral("true"))
                                             << UIEnvironmentType::release << false;
}

// The rows share one EnviromentDevMode object, so they pass only if it reads the store on each
// call instead of keeping the first values it saw.
void TstAppBase::storedEnvironmentReads()
{
    QFETCH(QJsonValue, environment);
    QFETCH(QJsonValue, developer);
    QFETCH(UIEnvironmentType, expectedEnvironment);
    QFETCH(bool, expectedDeveloper);
    SettingsStore::standard().setValue(QStringLiteral("EnviromentKey"), environment);
    SettingsStore::standard().setValue(QStringLiteral("DeveloperModeKey"), developer);
    QCOMPARE(EnviromentDevMode::shared().environment(), expectedEnvironment);
    QCOMPARE(EnviromentDevMode::shared().isDeveloperMode(), expectedDeveloper);
}

void TstAppBase::writingAsksForRestartAndKeepsRunning()
{
    QSignalSpy restart(&EnviromentDevMode::shared(), &EnviromentDevMode::restartRequested);
    EnviromentDevMode::shared().setDeveloperMode(true);
    EnviromentDevMode::shared().setEnvironment(UIEnvironmentType::debug);
    // One signal for each write, so changing both switches asks twice.
    QCOMPARE(restart.count(), 2);
    QTest::qWait(300); // well past the moment the process used to end
    // Saved at once, in the standard settings file, and the process is still here.
    SettingsStore reread(SettingsStore::standard().filePath());
    // Read through a second store opened on the same file, so the check does not lean on what the
    // shared store holds in memory.
    QCOMPARE(reread.value(QStringLiteral("DeveloperModeKey")), QJsonValue(true));
    QCOMPARE(reread.value(QStringLiteral("EnviromentKey")), QJsonValue(QStringLiteral("debug")));
}

// Parts are compared from the left and the first difference decides, so 2.0 is ahead of 1.9.9. If
// all shared parts are equal, the longer version is ahead, as 1.2.1 is of 1.2.
void TstAppBase::currentVersionNewer_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("newer");
    QTest::newRow("minor ahead") << "1.3"
                                 << "1.2" << true;
    QTest::newRow("extra part ahead") << "1.2.1"
                                      << "1.2" << true;
    QTest::newRow("equal") << "1.2"
                           << "1.2" << false;
    QTest::newRow("other has an extra part") << "1.2"
                                             << "1.2.1" << false;
    QTest::newRow("major ahead of three parts") << "2.0"
                                                << "1.9.9" << true;
    QTest::newRow("behind") << "2.0"
                            << "2.0.1" << false;
    // The letter is not read as 0: that would make both versions 2.0, and the result would be
    // false.
    QTest::newRow("letter in other") << "2.0"
                                     << "2.x" << true;
    QTest::newRow("empty other") << "2.0"
                                 << "" << true;
    // Without its empty piece 2..0 becomes 2 and 0, equal to 2.0 and so not newer.
    QTest::newRow("empty pieces dropped") << "2..0"
                                          << "2.0" << false;
}

void TstAppBase::currentVersionNewer()
{
    QFETCH(QString, running);
    QFETCH(QString, other);
    QFETCH(bool, newer);
    AppBase::setInfoForTesting({running, std::nullopt, std::nullopt});
    QCOMPARE(AppBase::isCurrentVersionNewer(other), newer);
    AppBase::setInfoForTesting({std::nullopt, std::nullopt, std::nullopt});
    QVERIFY(!AppBase::isCurrentVersionNewer(other)); // no running version: never newer
}

QTEST_GUILESS_MAIN(TstAppBase)
#include "tst_app_base.moc"
