// What the program registers in the window: every registered screen loads.
#include "account/url_handler.h"
#include "app/module_wiring.h"
#include "app/window_wiring.h"
#include "foundation/app_enviroment.h"
#include "foundation/app_init.h"
#include "foundation/notification_bus.h"
#include "foundation/version_update_tool.h"
#include "window/hot_key_manager.h"
#include "window/window_registry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// In a static build nothing else refers to these plugins' classes, so the linker could drop them.
// Each import keeps one linked, and its QML module can then be resolved when a component below
// imports it.
Q_IMPORT_QML_PLUGIN(Quillora_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_AgentPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_WindowPlugin)

using namespace quillora;

// WindowRegistry is one object for the whole process. The tests that look into it clear it first,
// so nothing an earlier test registered can make them pass, and then call wireWindow() where they
// expect registrations.
class TstWindowWiring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded; a later
    // call has no effect.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void registeredSheetsLoad_data()
    {
        QTest::addColumn<WindowRegistry::Sheet>("sheet");
        QTest::newRow("agent") << WindowRegistry::Sheet::Agent;
        QTest::newRow("user banner") << WindowRegistry::Sheet::UserBanner;
        QTest::newRow("character picker") << WindowRegistry::Sheet::CharacterPicker;
    }
    // The registration is checked before the loading, so a sheet nobody registered fails apart
    // from one whose QML is broken.
    void registeredSheetsLoad()
    {
        QFETCH(WindowRegistry::Sheet, sheet);
        WindowRegistry::shared().clear();
        wireWindow();
        QVERIFY(WindowRegistry::shared().hasSheet(sheet));
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The component is only compiled, never created. This finds syntax errors, unknown types
        // and missing imports, and errorString() then names them, but not what goes wrong while an
        // object is being built.
        QQmlComponent component(&engine, WindowRegistry::shared().sheetSource(sheet));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    }

    // The window's own login sheet is the account's (a web page: it is loaded by the web tests).
    void signInSheetIsTheAccounts()
    {
        WindowRegistry::shared().clear();
        wireWindow();
        QCOMPARE(WindowRegistry::shared().sheetSource(WindowRegistry::Sheet::SignIn),
            QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Account/qml/LoginSheet.qml")));
    }

    void registeredPagesLoad_data()
    {
        QTest::addColumn<Pages::Kind>("kind");
        QTest::newRow("conversation") << Pages::Kind::Chatlist;
        QTest::newRow("template detail") << Pages::Kind::BotDetail;
        QTest::newRow("gallery detail") << Pages::Kind::GalleryDetail;
        QTest::newRow("characters") << Pages::Kind::Charactor;
        QTest::newRow("character detail") << Pages::Kind::CharactorDetail;
        QTest::newRow("gallery") << Pages::Kind::Gallery;
        QTest::newRow("tutorial") << Pages::Kind::Tutorial;
    }
    void registeredPagesLoad()
    {
        QFETCH(Pages::Kind, kind);
        WindowRegistry::shared().clear();
        wireWindow();
        const QUrl source = WindowRegistry::shared().pageSource(kind);
        // An unregistered kind answers with the placeholder page, which is a source like any
        // other, so a load check alone could not tell that the real page is missing.
        QVERIFY(source != WindowRegistry::placeholderSource());
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, source);
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    }

    void hotKeysFollowTheApplication()
    {
        wireWindow();
        QVERIFY(HotKeyManager::shared().isEnabled());
        wireWindow(); // a second call installs nothing more
        // One unregisterKeys() must be enough after two wireWindow() calls.
        HotKeyManager::shared().unregisterKeys();
        QVERIFY(!HotKeyManager::shared().isEnabled());
    }

    // An empty "posted" means that no notification may go out at all.
    void openedUrlsGoToTheAccountHandler_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("posted");
        QTest::newRow("tasks") << QStringLiteral("quillora://tasks?id=7") << true
                               << QStringLiteral("go_to_tasks");
        // Signing out is for the account's own page, never for a link from outside.
        QTest::newRow("sign-out from outside")
            << QStringLiteral("quillora://logout") << false << QString();
        QTest::newRow("another scheme") << QStringLiteral("ftp://tasks?id=7") << false << QString();
    }
    void openedUrlsGoToTheAccountHandler()
    {
        QFETCH(QString, url);
        QFETCH(bool, handled);
        QFETCH(QString, posted);
        // The schemes are set here so that the ftp row is refused for its scheme, while the logout
        // row has an accepted scheme and is refused all the same.
        UrlHandler::setSupportedSchemes({QStringLiteral("quillora"), QStringLiteral("https")});
        WindowRegistry::shared().clear();
        // With the registry cleared there is no handler, so even the tasks link, accepted further
        // down, is not handled yet.
        QVERIFY(!WindowRegistry::shared().handleUrl(QUrl(url)));
        wireWindow();
        // The spy starts after the wiring, so it records only what the one handleUrl() call below
        // posts.
        QSignalSpy spy(&NotificationBus::shared(), &NotificationBus::posted);
        QCOMPARE(WindowRegistry::shared().handleUrl(QUrl(url)), handled);
        QStringList names;
        for (const QList<QVariant> &call : std::as_const(spy))
            names << call.at(0).toString();
        QCOMPARE(names, posted.isEmpty() ? QStringList() : QStringList {posted});
    }

    // The update offer belongs to the window; start-up hands it its settings through the hooks.
    void startUpConfiguresTheUpdateOffer()
    {
        Deployment deployment;
        deployment.storeIdentifier = QStringLiteral("1234567890");
        AppInit::configure(makeStartupHooks(), nullptr, deployment);
        // The settings are read back from the shared object, since configure() gets only the hooks
        // and the deployment.
        const VersionUpdateTool &updates = VersionUpdateTool::sharedInstance();
        QCOMPARE(updates.appleID(), QStringLiteral("1234567890"));
        QCOMPARE(updates.appGroup(), QStringLiteral("group.com.morvendale.Quillora"));
        QCOMPARE(updates.distrubuteByCustomWeb(), AppEnviroment::distrubuteByCustomWeb());
    }

    // The two lookups differ when nothing is registered: a sheet gives an empty URL, a page gives
    // the placeholder.
    void unregisteredSheetsStayEmpty()
    {
        WindowRegistry::shared().clear();
        QVERIFY(!WindowRegistry::shared().hasSheet(WindowRegistry::Sheet::CharacterPicker));
        QVERIFY(
            WindowRegistry::shared().sheetSource(WindowRegistry::Sheet::CharacterPicker).isEmpty());
        QCOMPARE(WindowRegistry::shared().pageSource(Pages::Kind::Gallery),
            WindowRegistry::placeholderSource());
    }
};

// The Qt Quick parts need a GUI application object, which this main creates before the tests run.
QTEST_MAIN(TstWindowWiring)
#include "tst_window_wiring.moc"
