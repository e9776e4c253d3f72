// What the program registers in the window: every registered screen loads.
#include "app/window_wiring.h"
#include "window/hot_key_manager.h"
#include "window/window_registry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quillora_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_AgentPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)

using namespace quillora;

class TstWindowWiring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void registeredSheetsLoad_data()
    {
        QTest::addColumn<WindowRegistry::Sheet>("sheet");
        QTest::newRow("agent") << WindowRegistry::Sheet::Agent;
        QTest::newRow("user banner") << WindowRegistry::Sheet::UserBanner;
    }
    void registeredSheetsLoad()
    {
        QFETCH(WindowRegistry::Sheet, sheet);
        WindowRegistry::shared().clear();
        wireWindow();
        QVERIFY(WindowRegistry::shared().hasSheet(sheet));
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, WindowRegistry::shared().sheetSource(sheet));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    }

    void hotKeysFollowTheApplication()
    {
        wireWindow();
        QVERIFY(HotKeyManager::shared().isEnabled());
        wireWindow(); // a second call installs nothing more
        HotKeyManager::shared().unregisterKeys();
        QVERIFY(!HotKeyManager::shared().isEnabled());
    }

    void unregisteredSheetsStayEmpty()
    {
        WindowRegistry::shared().clear();
        wireWindow();
        QVERIFY(!WindowRegistry::shared().hasSheet(WindowRegistry::Sheet::SignIn));
        QVERIFY(WindowRegistry::shared().sheetSource(WindowRegistry::Sheet::SignIn).isEmpty());
        QCOMPARE(WindowRegistry::shared().pageSource(Pages::Kind::Chatlist),
            WindowRegistry::placeholderSource());
    }
};

QTEST_MAIN(TstWindowWiring)
#include "tst_window_wiring.moc"
