// The window's small rules as tables: the parameter rows' text forms, the scene-phase lines,
// the hot keys' activation and the settings sheet's links from the deployment settings.
#include "foundation/deployment.h"
#include "foundation/settings_store.h"
#include "window/app_delegate.h"
#include "window/edit_param.h"
#include "window/hot_key_manager.h"
#include "window/settings_screen.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace quillora;
using Type = EditParam::ValueType;

// Checks small rules by tables, where a slot ending in _data fills the rows that the slot of the
// same name reads with QFETCH. The slider_text functions and the phase lines are compared by their
// return values alone. The hot key manager, the deployment settings and the settings store are
// shared by the whole process, so the tests on them first set the state they start from. The links
// and the token limit are then read back through static functions of SettingsScreen.
class TstWindowRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void display_data()
    {
        QTest::addColumn<Type>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("double two places")
            << Type::Double << QStringLiteral("0.6") << QStringLiteral("0.60");
        QTest::newRow("double rounds")
            << Type::Double << QStringLiteral("0.126") << QStringLiteral("0.13");
        QTest::newRow("negative double")
            << Type::Double << QStringLiteral("-2.0") << QStringLiteral("-2.00");
        QTest::newRow("int") << Type::Int << QStringLiteral("1024") << QStringLiteral("1024");
        QTest::newRow("int64") << Type::Int64 << QStringLiteral("4096") << QStringLiteral("4096");
        // Text without a number is read as 0 and then formatted like any other double, so it shows
        // as 0.00 and not as an error.
        QTest::newRow("unreadable is zero")
            << Type::Double << QStringLiteral("abc") << QStringLiteral("0.00");
    }
    void display()
    {
        QFETCH(Type, type);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(slider_text::display(type, text), shown);
    }

    void fromSlider_data()
    {
        QTest::addColumn<Type>("type");
        QTest::addColumn<double>("position");
        QTest::addColumn<QString>("written");
        // Whole-number types round to the nearest value: 1023.6 is written as 1024, where cutting
        // off would give 1023.
        QTest::newRow("int rounds to whole") << Type::Int << 1023.6 << QStringLiteral("1024");
        QTest::newRow("int64 whole") << Type::Int64 << 256.0 << QStringLiteral("256");
        QTest::newRow("bool on") << Type::Bool << 1.0 << QStringLiteral("1");
        // A slider only gives a position, so a bool is derived from it: 1.0 is written as 1 and
        // 0.2 as 0.
        QTest::newRow("bool off") << Type::Bool << 0.2 << QStringLiteral("0");
        QTest::newRow("double shortest") << Type::Double << 0.7 << QStringLiteral("0.7");
        // A whole double is written without a point here, as -2 and not -2.0. The doubleText
        // function keeps the point, so the two forms are not interchangeable.
        QTest::newRow("double left end") << Type::Double << -2.0 << QStringLiteral("-2");
    }
    void fromSlider()
    {
        QFETCH(Type, type);
        QFETCH(double, position);
        QFETCH(QString, written);
        QCOMPARE(slider_text::fromSlider(type, position), written);
    }

    // Each text is read twice, as a double and as an integer. Both skip leading spaces, take the
    // number at the start and ignore what follows it; without a number at the start both give 0.
    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("asDouble");
        QTest::addColumn<qint64>("asInt");
        QTest::newRow("plain") << QStringLiteral("0.6") << 0.6 << qint64(0);
        QTest::newRow("leading space and trailing words")
            << QStringLiteral("  12.5 度") << 12.5 << qint64(12);
        QTest::newRow("negative") << QStringLiteral("-2") << -2.0 << qint64(-2);
        // Only the double reading understands an exponent: 1e3 is 1000 there, while the integer
        // reading ends at the letter and gives 1.
        QTest::newRow("exponent") << QStringLiteral("1e3") << 1000.0 << qint64(1);
        QTest::newRow("no number") << QStringLiteral("abc") << 0.0 << qint64(0);
        QTest::newRow("empty") << QString() << 0.0 << qint64(0);
        QTest::newRow("lone point") << QStringLiteral(".") << 0.0 << qint64(0);
        QTest::newRow("fraction only") << QStringLiteral(".5") << 0.5 << qint64(0);
        // Twenty nines exceed a qint64, whose largest value has 19 digits, so the integer stops at
        // that limit instead of wrapping. The double takes the nearest value it can hold, 1e20.
        QTest::newRow("beyond int range saturates")
            << QStringLiteral("99999999999999999999") << 1e20 << std::numeric_limits<qint64>::max();
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(double, asDouble);
        QFETCH(qint64, asInt);
        QCOMPARE(slider_text::parseDouble(text), asDouble);
        QCOMPARE(slider_text::parseInt(text), asInt);
    }

    void doubleText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1.0 << QStringLiteral("1.0");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0.0");
        QTest::newRow("default temperature") << 0.6 << QStringLiteral("0.6");
        QTest::newRow("minus two") << -2.0 << QStringLiteral("-2.0");
        // In binary doubles 0.1 + 0.2 is not exactly 0.3. The text needs 17 significant digits to
        // lead back to the same value when parseDouble reads it.
        QTest::newRow("shortest round trip") << 0.1 + 0.2 << QStringLiteral("0.30000000000000004");
    }
    void doubleText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(slider_text::doubleText(value), text);
        QCOMPARE(slider_text::parseDouble(text), value);
    }

    void scenePhase_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("keysOn");
        QTest::newRow("active") << int(Qt::ApplicationActive)
                                << QStringLiteral("newPhase: app active") << true;
        QTest::newRow("inactive") << int(Qt::ApplicationInactive)
                                  << QStringLiteral("newPhase: Inactive") << false;
        QTest::newRow("hidden") << int(Qt::ApplicationHidden)
                                << QStringLiteral("newPhase: Background") << false;
        QTest::newRow("suspended")
            << int(Qt::ApplicationSuspended) << QStringLiteral("newPhase: Background") << false;
    }
    void scenePhase()
    {
        QFETCH(int, state);
        QFETCH(QString, line);
        QFETCH(bool, keysOn);
        QCOMPARE(AppDelegate::scenePhaseLine(Qt::ApplicationState(state)), line);
        AppDelegate delegate;
        // The manager is shared, so keys left on by an earlier row are turned off first. Going
        // active then turns them on, which makes the other three rows prove a switch-off; the
        // active row goes active twice and the keys must stay on.
        HotKeyManager::shared().unregisterKeys();
        delegate.applicationStateChanged(Qt::ApplicationActive);
        delegate.applicationStateChanged(Qt::ApplicationState(state));
        QCOMPARE(HotKeyManager::shared().isEnabled(), keysOn);
    }

    void windowVisibility_data()
    {
        QTest::addColumn<int>("visibility");
        QTest::addColumn<QString>("line");
        QTest::newRow("minimised")
            << int(QWindow::Minimized) << QStringLiteral("newPhase: Background");
        QTest::newRow("hidden") << int(QWindow::Hidden) << QStringLiteral("newPhase: Background");
        QTest::newRow("shown") << int(QWindow::Windowed) << QStringLiteral("newPhase: app active");
        QTest::newRow("automatic") << int(QWindow::AutomaticVisibility) << QString();
    }
    void windowVisibility()
    {
        QFETCH(int, visibility);
        QFETCH(QString, line);
        QCOMPARE(AppDelegate::scenePhaseLine(QWindow::Visibility(visibility)), line);
    }

    void registeringTwiceAnnouncesOnce()
    {
        HotKeyManager &keys = HotKeyManager::shared();
        // Turning the keys off before the spy exists keeps that change out of the count, whatever
        // state an earlier test left.
        keys.unregisterKeys();
        QSignalSpy spy(&keys, &HotKeyManager::enabledChanged);
        keys.registerKeys();
        keys.registerKeys();
        QCOMPARE(spy.size(), 1);
        // One registration of each key: the first unregistering turns them off.
        keys.unregisterKeys();
        QCOMPARE(spy.size(), 2);
        QVERIFY(!keys.isEnabled());
        keys.unregisterKeys();
        // Turning off keys that are already off is silent, so the count stays at 2.
        QCOMPARE(spy.size(), 2);
    }

    // Labels and addresses are in matching order. An entry whose settings are empty or unusable is
    // left out altogether, so both lists get shorter together.
    void links_data()
    {
        QTest::addColumn<QString>("storeId");
        QTest::addColumn<QString>("storeHost");
        QTest::addColumn<QString>("guide");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("nothing configured hides every link")
            << QString() << QString() << QString() << QStringList() << QStringList();
        QTest::newRow("store links share the id, review is https")
            << QStringLiteral("1234") << QStringLiteral("apps.example.com") << QString()
            << QStringList {QStringLiteral("评价"), QStringLiteral("分享给朋友")}
            << QStringList {
                   QStringLiteral("https://apps.example.com/app/id1234?action=write-review"),
                   QStringLiteral("https://apps.example.com/app/id1234")};
        // A scheme in the host must not be doubled: the addresses equal those of the row above,
        // which gives the bare host.
        QTest::newRow("a store host given with its scheme")
            << QStringLiteral("1234") << QStringLiteral("https://apps.example.com") << QString()
            << QStringList {QStringLiteral("评价"), QStringLiteral("分享给朋友")}
            << QStringList {
                   QStringLiteral("https://apps.example.com/app/id1234?action=write-review"),
                   QStringLiteral("https://apps.example.com/app/id1234")};
        // The id becomes part of the address's path, so one that is not a number takes both store
        // links away, even with a usable host.
        QTest::newRow("an id that is no number hides the store links")
            << QStringLiteral("12/../x") << QStringLiteral("apps.example.com") << QString()
            << QStringList() << QStringList();
        QTest::newRow("a guide page")
            << QString() << QString() << QStringLiteral("https://example.org/guide")
            << QStringList {QStringLiteral("使用指南")}
            << QStringList {QStringLiteral("https://example.org/guide")};
        QTest::newRow("a guide that is no web page is hidden")
            << QString() << QString() << QStringLiteral("file:///etc/passwd") << QStringList()
            << QStringList();
    }
    void links()
    {
        QFETCH(QString, storeId);
        QFETCH(QString, storeHost);
        QFETCH(QString, guide);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, urls);
        Deployment deployment;
        deployment.storeIdentifier = storeId;
        deployment.storeWebHost = storeHost;
        deployment.userGuideUrl = guide;
        // SettingsScreen::links takes no arguments and reads the current deployment, so the row's
        // values are put there first. Fields not set here keep their defaults.
        Deployment::setCurrentForTesting(deployment);
        QStringList gotLabels;
        QStringList gotUrls;
        for (const QVariant &link : SettingsScreen::links()) {
            gotLabels << link.toMap().value(QStringLiteral("label")).toString();
            gotUrls << link.toMap().value(QStringLiteral("url")).toUrl().toString();
        }
        QCOMPARE(gotLabels, labels);
        QCOMPARE(gotUrls, urls);
    }

    void maxTokensRangeNeverBelowItsStart_data()
    {
        QTest::addColumn<QJsonValue>("limit");
        QTest::addColumn<int>("upper");
        QTest::newRow("default") << QJsonValue() << 4096;
        QTest::newRow("server limit") << QJsonValue(16000) << 16000;
        // The range starts at 256, so a limit of 100 is lifted to 256. The slider then runs from
        // 256 to 256 instead of backwards.
        QTest::newRow("limit below 256") << QJsonValue(100) << 256;
    }
    void maxTokensRangeNeverBelowItsStart()
    {
        QFETCH(QJsonValue, limit);
        QFETCH(int, upper);
        SettingsStore &store = SettingsStore::appGroup();
        // The store keeps its value between rows, so the row without a limit has to remove the key
        // and not just leave it alone.
        if (limit.isUndefined() || limit.isNull())
            store.remove(QStringLiteral("currentExtraSetting"));
        else
            store.setValue(QStringLiteral("currentExtraSetting"),
                QJsonObject {{QStringLiteral("limit_token_3_5"), limit}});
        QCOMPARE(SettingsScreen::maxTokensLimit(), upper);
        // The max tokens entry is found by its place, second in the list, so reordering the
        // parameters needs a change here.
        const EditParam maxTokens = SettingsScreen::editParams().at(1);
        QCOMPARE(maxTokens.from, 256.0);
        QCOMPARE(maxTokens.to, double(upper));
        QCOMPARE(maxTokens.valueType, Type::Int);
    }
};

QTEST_MAIN(TstWindowRules)
#include "tst_window_rules.moc"
