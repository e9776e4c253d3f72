/*
 * Covers the small pieces of interface state: global flags, the shake effect, haptic feedback
 * objects and the classes that log their creation and destruction. initTestCase() installs
 * collect() as message handler, which copies lines of one logging category into g_lines and passes
 * everything on to the earlier handler. The lifetime test clears g_lines at chosen moments and
 * compares what arrives afterwards. The other tests work on their own objects or on shared()
 * instances, whose state lasts for the whole run.
 */
#include "foundation/diagnostics.h"
#include "foundation/global_keys.h"
#include "foundation/shake.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

using namespace quillora;

namespace {

// Also fills up during other tests, so a test has to clear it before comparing.
QStringList g_lines;
// Set from the return value of qInstallMessageHandler(), so that messages still reach the test's
// own log.
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Other categories are left out of the list, as a stray line would break the exact comparisons
    // below.
    if (qstrcmp(context.category, "quillora.foundation") == 0)
        g_lines << message;
    g_previous(type, context, message);
}

} // namespace

class TstUiState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void globalKeysStartCleared();
    void flagsNotifyOnChangeOnly();
    void shakeOffsets_data();
    void shakeOffsets();
    void shakeIsPureTranslation();
    void feedbackDoesNothingButRemembersStyle();
    void debugObjectsLogTheirLife();
};

void TstUiState::initTestCase()
{
    // A disabled category produces no message at all, so debug output is switched on explicitly
    // for collect() to see it.
    QLoggingCategory::setFilterRules(QStringLiteral("quillora.foundation.debug=true"));
    g_previous = qInstallMessageHandler(collect);
}

void TstUiState::globalKeysStartCleared()
{
    GlobalKeys &keys = GlobalKeys::shared();
    QVERIFY(&keys == &GlobalKeys::shared());
    QVERIFY(!keys.showSettings() && !keys.showBotEditing() && !keys.showCharactorSelectView());
    QVERIFY(!keys.showAutoGPTView() && !keys.showGoodReview() && !keys.showImageViewer());
    QVERIFY(keys.presentedMarkdown().isNull());
    QVERIFY(keys.viewerImage().isNull());
    QCOMPARE(keys.shakeAttempts(), 0);
    // Folds two counts into a start value: 0 and 3 give 3, then 3 and 4 give 7.
    QCOMPARE(environment_defaults::combineGalleryAppsCount(
                 environment_defaults::combineGalleryAppsCount(0, 3), 4),
        7);
    QCOMPARE(environment_defaults::galleryAppsCount, 0);
    QVERIFY(!environment_defaults::liveChatMode);
    QCOMPARE(environment_defaults::themeColor(), QColor(255, 215, 0));
}

void TstUiState::flagsNotifyOnChangeOnly()
{
    // A separate object and not shared(), so the attempts counted here start from zero.
    GlobalKeys keys(nullptr);
    QSignalSpy settings(&keys, &GlobalKeys::showSettingsChanged);
    QSignalSpy shake(&keys, &GlobalKeys::shakeAttemptsChanged);
    keys.setShowSettings(true);
    // The same value a second time must stay silent, hence one signal for two calls.
    keys.setShowSettings(true);
    QCOMPARE(settings.count(), 1);
    // The counter changes with each call, so here two calls do mean two signals.
    keys.addShakeAttempt();
    keys.addShakeAttempt();
    QCOMPARE(keys.shakeAttempts(), 2);
    QCOMPARE(shake.count(), 2);
    // The property is what QML binds to.
    QVERIFY(keys.setProperty("showBotEditing", true));
    // Reads through the C++ getter what was written through the property, which shows that both
    // reach the same flag.
    QVERIFY(keys.showBotEditing());
}

// The rows follow amount * sin(value * pi * perUnit). With amount 10 and perUnit 3, a value of 1/6
// gives sin(pi / 2) = 1 and so 10, while 0.5 gives sin(1.5 pi) = -1 and so -10. Whole values land
// on multiples of pi, where the view is at rest.
void TstUiState::shakeOffsets_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<qint64>("perUnit");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("offset");
    QTest::newRow("rest at 0") << 10.0 << qint64(3) << 0.0 << 0.0;
    QTest::newRow("rest at 1") << 10.0 << qint64(3) << 1.0 << 0.0;
    QTest::newRow("rest at 2") << 10.0 << qint64(3) << 2.0 << 0.0;
    QTest::newRow("first swing right") << 10.0 << qint64(3) << 1.0 / 6 << 10.0;
    QTest::newRow("half way left") << 10.0 << qint64(3) << 0.5 << -10.0;
    // 7/6 gives sin(3.5 pi) = -1. With an odd perUnit, one whole step of value shifts the phase by
    // an odd number of half-waves and flips the sign, so the second shake starts the other way
    // from the first.
    QTest::newRow("from an odd count the first swing goes left")
        << 10.0 << qint64(3) << 7.0 / 6 << -10.0;
    QTest::newRow("no amount") << 0.0 << qint64(3) << 0.3 << 0.0;
    QTest::newRow("no half-waves") << 10.0 << qint64(0) << 0.3 << 0.0;
}

void TstUiState::shakeOffsets()
{
    QFETCH(double, amount);
    QFETCH(qint64, perUnit);
    QFETCH(double, value);
    QFETCH(double, offset);
    // sin() of a multiple of pi is not exactly zero in floating point, so the rest positions need
    // a tolerance.
    QVERIFY(std::abs(Shake {amount, perUnit, value}.offset() - offset) < 1e-9);
}

void TstUiState::shakeIsPureTranslation()
{
    const Shake shake {10, 3, 0.1};
    const QTransform a = shake.effectValue(QSizeF(10, 10));
    const QTransform b = shake.effectValue(QSizeF(800, 20));
    QCOMPARE(a, b); // the size plays no part
    // No vertical shift, unit scale and no shear leave dx as the only part that moves, and it must
    // agree with offset().
    QCOMPARE(a.dy(), 0.0);
    QCOMPARE(a.m11(), 1.0);
    QCOMPARE(a.m22(), 1.0);
    QCOMPARE(a.m12(), 0.0);
    QCOMPARE(a.m21(), 0.0);
    QVERIFY(std::abs(a.dx() - shake.offset()) < 1e-12);
}

void TstUiState::feedbackDoesNothingButRemembersStyle()
{
    auto &impact = HapticManager::Impact::shared();
    // Has to be read before another style is passed in, because the shared object keeps the last
    // one.
    QCOMPARE(impact.style(), HapticManager::ImpactStyle::light);
    impact.impact(HapticManager::ImpactStyle::light);
    QCOMPARE(impact.style(), HapticManager::ImpactStyle::light);
    impact.impact(HapticManager::ImpactStyle::rigid);
    QCOMPARE(impact.style(), HapticManager::ImpactStyle::rigid);
    // These calls leave nothing to compare; the test only shows that they return.
    impact.impact();
    HapticManager::Notification::shared().notify(HapticManager::NotificationType::success);
    HapticManager::Selection::shared().selectionChanged();
}

void TstUiState::debugObjectsLogTheirLife()
{
    // Drops the lines that earlier tests left behind.
    g_lines.clear();
    {
        // Locals are destroyed in reverse order, so the unnamed monitor logs its deinit before
        // UserView does. An empty name still leaves the separating space, hence " init".
        LifeMonitor monitor(QStringLiteral("UserView"));
        LifeMonitor unnamed {QString()};
    }
    QCOMPARE(g_lines,
        (QStringList {QStringLiteral("UserView init"), QStringLiteral(" init"),
            QStringLiteral(" deinit"), QStringLiteral("UserView deinit")}));
    // One object would show just one id, so many are made to sample the range, in which both 0 and
    // 1000 are allowed.
    for (int i = 0; i < 200; ++i) {
        StateObjectClass state(QStringLiteral("StateObject"));
        QVERIFY(state.id() >= 0 && state.id() <= 1000);
        QCOMPARE(state.count(), 0);
    }
    // The loop above logged an init and a deinit for each of its objects.
    g_lines.clear();
    {
        StateObjectClass state(QStringLiteral("StateObject"));
        const QString expected = QStringLiteral("type:StateObject id:%1 ").arg(state.id());
        QCOMPARE(g_lines, QStringList {expected + QStringLiteral("init")});
        g_lines.clear();
        QSignalSpy count(&state, &StateObjectClass::countChanged);
        state.setCount(1);
        QCOMPARE(count.count(), 1);
        // Removes anything logged since the init line, so that only the destructor's line can
        // remain after the scope.
        g_lines.clear();
    }
    QCOMPARE(g_lines.size(), 1);
    // The object and its id are gone by now, so only the end of the line is compared.
    QVERIFY(g_lines.first().endsWith(QLatin1String(" deinit")));
}

QTEST_GUILESS_MAIN(TstUiState)
#include "tst_ui_state.moc"
